// The system's default printer through the print system's own library
// (libcups). Only the planner links it; the command-line tools need no
// printer.
#pragma once
#include "platform/printerport.h"

namespace zwr {

// The print system for printerPortUsePrintSystem: readiness is "a default
// destination exists, accepts jobs and is not stopped", asked through the
// library, so that neither the language of the print system's messages nor
// its commands matter. A job is plain text in UTF-8 with the given title.
// Every call to the server (the question, the job) gives up after 5 seconds
// in all, so an unreachable or unanswering server never holds the planner
// for longer.
const PrintSystem* cupsPrintSystem();

}  // namespace zwr
