// The planner's entry point: zwr [--data DIR] [divisor]
#include <cstdio>
#include <cstring>

#include "platform/cupsprinter.h"
#include "platform/printerport.h"
#include "platform/sdlwindow.h"
#include "shell/datachoice.h"
#include "shell/mainloop.h"

using namespace zwr;

namespace {

const char usageText[] =
    "usage: zwr [--data DIR] [DIVISOR]\n"
    "\n"
    "The ZWR Routeplanner: road routes between places in the Netherlands, planned\n"
    "with the keyboard on the planner's own 640x480 screen in a window.\n"
    "\n"
    "  DIVISOR      a number that divides every distance shown or printed\n"
    "  --data DIR   the data directory to use\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "Without --data the data come from the current directory when it holds\n"
    "\"zevdata.ra\", else from $ZWR_DATA, else from $XDG_DATA_HOME/zwr/nl\n"
    "(~/.local/share/zwr/nl), which is made on first use as a copy of the\n"
    "installed data set. See zwr(1).\n";

// An option is a word that starts with "--", or with "-" and a letter; "-2"
// and "-.5" are divisors, as before.
bool isOption(const char* arg) {
    return arg[0] == '-' &&
           (arg[1] == '-' || (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

}  // namespace

int main(int argc, char** argv) {
    const char* dataOption = nullptr;
    char* divisor = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("zwr %s\n", ZWR_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--data") == 0 && i + 1 < argc) {
            dataOption = argv[++i];
        } else if (std::strncmp(arg, "--data=", 7) == 0 && arg[7] != '\0') {
            dataOption = arg + 7;
        } else if (std::strcmp(arg, "--data") == 0) {
            std::fprintf(stderr, "zwr: --data needs a directory\n");
            std::fputs(usageText, stderr);
            return 1;
        } else if (isOption(arg)) {
            std::fprintf(stderr, "zwr: unknown option \"%s\"\n", arg);
            std::fputs(usageText, stderr);
            return 1;
        } else if (divisor == nullptr) {
            divisor = argv[i];
        }
    }
    selectDataDirectory("zwr", dataOption);
    // The planner shows its screens in an SDL window unless ZWR_DISPLAY names
    // another backend.
    registerSdlWindowBackend();
    // Without ZWR_PRINTER the printout goes to the system's default printer.
    printerPortUsePrintSystem(cupsPrintSystem());
    // The loop reads the divisor as the first argument after the program's name.
    char* loopArgs[] = {argv[0], divisor, nullptr};
    mainLoop(divisor != nullptr ? 2 : 1, loopArgs);
}
