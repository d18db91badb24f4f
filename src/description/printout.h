// The printed route description.
#pragma once
#include <cstdint>
#include "types.h"

// Prints the description of the trip from `from` to `to` (rows 0 to
// rowCount - 1 of the descriptionTable, with routeMinutes and routeDistance)
// on the first parallel printer, lines ending in "\n\r", closed by a form feed.
void printDescription(NodeId from, NodeId to, int16_t rowCount);

// The one layout of the printed description, sent item by item through `print`
// (a printf-like function: printerPrint for the printer, printf for a text on
// standard output). Every line ends in lineEnd; the form feed (byte 12) is
// sent last only when formFeed is set.
using DescriptionPrintFunction = int (*)(const char* format, ...);
void writeDescriptionText(DescriptionPrintFunction print, const char* lineEnd, bool formFeed, NodeId from,
                          NodeId to, int16_t rowCount);

// The slogan sentence without its full stop: the printout ends with it plus
// ".", the intro page quotes it and adds the full stop after the quote.
#define ZWR_SLOGAN_SENTENCE "Met ZWR komt u altijd goed aan"
