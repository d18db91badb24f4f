// The data files' names and the constants of their layouts, shared by the
// loaders, the writers of the tools, the tests and the fuzzers. Numbers in
// the files are little-endian (byteorder.h).
#pragma once
#include <cstdint>

namespace zwr {

namespace dataformat {

// The network: "zevdata.ra" holds the node count N (16 bits), the link count
// L (32 bits), N node positions of 4 bytes, L link records of 4 bytes, N
// low halves of the first-link index (16 bits) and N / 4096 + 1 high parts
// (32 bits); "unicorn.ra" the distance scale, "minmax.ra" the extent.
inline constexpr const char* networkFile = "zevdata.ra";
inline constexpr const char* scaleFile = "unicorn.ra";
inline constexpr const char* extentFile = "minmax.ra";
inline constexpr int networkHeaderBytes = 6;
inline constexpr int nodePositionBytes = 4;
inline constexpr int linkRecordBytes = 4;
// The first-link index keeps one 32-bit base per 2^12 nodes.
inline constexpr int firstLinkBaseShift = 12;

// Name lists ("ndname.ra", "rdname.ra") start with this number.
inline constexpr uint16_t nameListMagic = 4090;
// The magic and the six words after it (header blocks, block count, block
// size, name length, fragment bytes, first-name bytes); the texts and tables
// of the header follow.
inline constexpr int nameListFixedHeaderBytes = 14;
inline constexpr const char* placeNameFile = "ndname.ra";
inline constexpr const char* roadNameFile = "rdname.ra";
// Name indexes and the extra place names (records of 50 bytes: a name of at
// most 49 characters and its terminating zero).
inline constexpr const char* placeIndexFile = "ndind.ra";
inline constexpr const char* roadIndexFile = "rdind.ra";
inline constexpr const char* extraNameFile = "ndxnames.ra";
inline constexpr int extraNameRecordBytes = 50;

// The settings: 16 road classes of 4 bytes (speed, weight, cost factor of
// 16 bits), written through a temporary file beside it.
inline constexpr const char* settingsFile = "params.ra";
inline constexpr int settingsEntryBytes = 4;
// The whole record: the 16 entries and the words timeRate, distanceRate and
// routeCriterion.
inline constexpr int settingsRecordBytes = 16 * settingsEntryBytes + 3 * 2;

// The border: 8-byte segments (x1, y1, x2, y2, signed 16 bits), no header.
inline constexpr const char* borderFile = "bound.ra";
inline constexpr int borderSegmentBytes = 8;

// A route leg file: the path's node numbers, 16 bits each, no header.
inline constexpr int legNodeBytes = 2;

}  // namespace dataformat

}  // namespace zwr
