// The signals that end the planner from outside (SIGTERM, SIGINT, SIGHUP):
// what the planner keeps outside its data directory goes with it.
#pragma once

namespace zwr {

// Installs handlers that remove the planner's own leg-file directory
// (removeRouteDirectory) and then end the program by the same signal, as it
// would have ended without them. Called before the display is opened, so
// that a window library that installs handlers only in place of the default
// ones leaves these.
void installExitSignalHandlers();

}  // namespace zwr
