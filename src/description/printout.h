// The printed route description.
#pragma once
#include <cstdint>
#include <string>
#include "types.h"

namespace zwr {

// Prints the description of the trip from `from` to `to` (rows 0 to
// rowCount - 1 of the descriptionTable, with routeMinutes and routeDistance)
// on the first parallel printer, lines ending in "\n\r", closed by a form feed,
// as one job titled by printJobTitle. 0 when the whole printout was
// delivered, -1 when the printer lost it in whole or in part (the job could
// not be sent, the file not be written, the command failed).
int printDescription(NodeId from, NodeId to, int16_t rowCount);

// The title of a printout's job, in UTF-8: "ZWR route " and the two place
// names joined by an en dash. Here and in the printout's heading the places
// are named as the description names them (copyShownPlaceName): without the
// name list's markers, at most 25 characters.
std::string printJobTitle(NodeId from, NodeId to);

// The one layout of the printed description, sent item by item through `print`
// (a printf-like function: printerPrint for the printer, printf for a text on
// standard output). Every line ends in lineEnd; the form feed (byte 12) is
// sent last only when formFeed is set.
using DescriptionPrintFunction = int (*)(const char* format, ...);
void writeDescriptionText(DescriptionPrintFunction print, const char* lineEnd, bool formFeed, NodeId from,
                          NodeId to, int16_t rowCount);

}  // namespace zwr
