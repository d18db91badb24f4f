// Types shared by every subsystem of the planner.
#pragma once
#include <cstdint>

namespace zwr {

// Number of a network node, 0 to N - 1; 0xFFFF (-1) means no node. Places are nodes.
using NodeId = uint16_t;
constexpr NodeId noNode = 0xFFFF;

// Position of a link record in the network's link array; -1 means no link.
using LinkId = int32_t;
constexpr LinkId noLink = -1;

// Position of a name in a whole name list; -1 means no name.
using Ordinal = int32_t;
constexpr Ordinal noOrdinal = -1;

}  // namespace zwr
