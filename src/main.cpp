// The planner's entry point: build/bin/zwr [divisor]
#include "platform/cupsprinter.h"
#include "platform/printerport.h"
#include "platform/sdlwindow.h"
#include "shell/mainloop.h"

int main(int argc, char** argv) {
    // The planner shows its screens in an SDL window unless ZWR_DISPLAY names
    // another backend.
    registerSdlWindowBackend();
    // Without ZWR_PRINTER the printout goes to the system's default printer.
    printerPortUsePrintSystem(cupsPrintSystem());
    mainLoop(argc, argv);
}
