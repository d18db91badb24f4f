// Standard output checked as the program ends: every program of the planner
// writes its results there, and a result that did not arrive (a full disk, a
// closed or failing descriptor) must not pass for success.
#pragma once

namespace zwr::cli {

// Call first thing in main (a second call changes only the program's name). When the program ends through exit() or a return
// from main, standard output is flushed and closed; if a write or the close
// failed, "PROGRAM: standard output: REASON" goes to standard error and the
// exit status becomes 1. A reader that went away (EPIPE: "| head") ends the
// program quietly by SIGPIPE, as it ends any other Unix filter; SIGPIPE is
// given its default action here for that, whatever the parent left it at.
void checkStandardOutputAtExit(const char* program);

}  // namespace zwr::cli
