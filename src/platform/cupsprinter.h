// The system's default printer through the print system's own library
// (libcups). Only the planner links it; the command-line tools need no
// printer.
#pragma once
#include "platform/printerport.h"

namespace zwr {

// The print system for printerPortUsePrintSystem: readiness is "a default
// destination exists and accepts jobs", asked through the library, so that
// neither the language of the print system's messages nor its commands
// matter. A job is plain text in UTF-8 with the given title. Every request
// gives up after a few seconds (connecting, then each read or write), so an
// unreachable server never holds the planner for long.
const PrintSystem* cupsPrintSystem();

}  // namespace zwr
