// The printed route description.
#pragma once
#include <cstdint>
#include "types.h"

// The firm's slogan sentence, ending with a full stop; the intro page quotes it too.
extern const char* const sloganSentence;

void printDescription(NodeId from, NodeId to, int16_t rowCount);
