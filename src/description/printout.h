// The printed route description.
#pragma once
#include <cstdint>
#include "types.h"

void printDescription(NodeId from, NodeId to, int16_t rowCount);

// The slogan sentence without its full stop: the printout ends with it plus
// ".", the intro page quotes it and adds the full stop after the quote.
#define ZWR_SLOGAN_SENTENCE "Met ZWR komt u altijd goed aan"
