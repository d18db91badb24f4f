// The planner's entry point: zwr [--data DIR] [DIVISOR]
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/options.h"
#include "cli/output.h"
#include "description/divisor.h"
#include "platform/cupsprinter.h"
#include "platform/printable.h"
#include "platform/printerport.h"
#include "platform/sdlwindow.h"
#include "shell/datachoice.h"
#include "shell/exitsignals.h"
#include "shell/mainloop.h"
#include "shell/startup.h"

using namespace zwr;

namespace {

const char usageLine[] = "usage: zwr [--data DIR] [DIVISOR]\n";

const char aboutText[] =
    "\n"
    "The ZWR Routeplanner: road routes between places in the Netherlands, planned\n"
    "with the keyboard on the planner's own 640x480 screen in a window.\n"
    "\n"
    "  DIVISOR      a number that divides every distance shown or printed\n"
    "               (1.609: miles); no number, 0 or a negative one leaves them\n"
    "               undivided, as stderr then says\n";

const cli::Option options[] = {
    {"--data", "DIR", "the data directory to use"},
    {"--help", nullptr, "this text", "-h"},
    {"--version", nullptr, "the program's version"},
};

const char dataText[] =
    "\n"
    "Without --data the data come from the current directory when it holds\n"
    "\"zevdata.ra\", else from $ZWR_DATA, else from $XDG_DATA_HOME/zwr/nl\n"
    "(~/.local/share/zwr/nl), which is made on first use as a copy of the\n"
    "installed data set. See zwr(1).\n";

int usageError(const std::string& why) {
    std::fprintf(stderr, "zwr: %s\n%s", escapeForMessage(why).c_str(), usageLine);
    return 1;
}

// The planner takes any divisor text as it always has (the number at its
// start; no number, zero or a negative one leave distances undivided) and
// runs; where it did not take the text as written, one line on standard
// error says what it made of it.
void noteDivisorAsRead(const char* text) {
    const DivisorArgument a = plannerDivisorOfArgument(text);
    if (!a.usable)
        std::fprintf(stderr, "zwr: \"%s\" is no positive number; distances are shown undivided\n",
                     escapeForMessage(text).c_str());
    else if (!a.whole)
        std::fprintf(stderr, "zwr: the divisor is read as %g from \"%s\"\n", a.value, escapeForMessage(text).c_str());
}

void noteIgnoredArgument(const std::string& text) {
    std::fprintf(stderr, "zwr: the argument \"%s\" after the divisor is ignored\n", escapeForMessage(text).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    cli::checkStandardOutputAtExit("zwr");
    const cli::ParseResult parsed = cli::parseArguments(argc, argv, options);
    const char* dataOption = nullptr;
    const char* divisor = nullptr;
    for (const cli::Argument& a : parsed.arguments) {
        if (cli::is(a, "--help")) {
            std::fputs(usageLine, stdout);
            std::fputs(aboutText, stdout);
            cli::printOptionHelp(stdout, options, 15);
            std::fputs(dataText, stdout);
            return 0;
        }
        if (cli::is(a, "--version")) {
            std::printf("zwr %s\n", ZWR_VERSION);
            return 0;
        }
    }
    if (!parsed.error.empty())
        return usageError(parsed.error);
    for (const cli::Argument& a : parsed.arguments) {
        if (cli::is(a, "--data")) {
            if (a.value.empty())
                return usageError("--data needs a directory");
            dataOption = a.value.c_str();
        } else if (a.option == nullptr) {
            // The planner has always read its first argument alone.
            if (divisor != nullptr)
                noteIgnoredArgument(a.value);
            else
                divisor = a.value.c_str();
        }
    }
    if (divisor != nullptr)
        noteDivisorAsRead(divisor);
    // A choice that failed (a path too long to use) ends the planner as data
    // that cannot be loaded do, before anything else reads the wrong place.
    if (chooseDataDirectory("zwr", dataOption) == DataChoice::failed) {
        std::puts(fatalMessage(exitDataNotLoaded));
        return fatalExitStatus(exitDataNotLoaded);
    }
    // A planner ended by SIGTERM, SIGINT or SIGHUP removes its leg files.
    installExitSignalHandlers();
    // The planner shows its screens in an SDL window unless ZWR_DISPLAY names
    // another backend.
    registerSdlWindowBackend();
    // Without ZWR_PRINTER the printout goes to the system's default printer.
    printerPortUsePrintSystem(cupsPrintSystem());
    // The loop reads the divisor as the first argument after the program's name.
    char* loopArgs[] = {argv[0], const_cast<char*>(divisor), nullptr};
    mainLoop(divisor != nullptr ? 2 : 1, loopArgs);
}
