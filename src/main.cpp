// The planner's entry point: build/bin/zwr [divisor]
#include "platform/sdlwindow.h"
#include "shell/mainloop.h"

int main(int argc, char** argv) {
    // The planner shows its screens in an SDL window unless ZWR_DISPLAY names
    // another backend.
    registerSdlWindowBackend();
    mainLoop(argc, argv);
}
