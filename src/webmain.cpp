// The planner's entry point in the web page: the page's canvas and keys are
// the display backend, and the page's settings name it (ZWR_DISPLAY=web).
#include "platform/web/webbackend.h"
#include "shell/mainloop.h"

using namespace zwr;

int main(int argc, char** argv) {
    registerWebBackend();
    mainLoop(argc, argv);
}
