// Fuzzes the planner as a user meets it: the input is a key script for the
// headless display, and the whole program runs on a small data set from its
// start-up through trips, Tab, F7, scrolling and Esc until the script ends.
// After the script the input may hold the place index "ndind.ra" and the extra
// names "ndxnames.ra" (parts separated as fuzz_support.h says; an empty or
// missing part keeps the small data set's own file), so that trips also run
// over places whose index entries lead anywhere.
// The program ends through exit(); this target is linked with exit wrapped
// (-Wl,--wrap=exit), so that the end of a run returns here instead of ending
// the fuzzer. The clean-up before exit leaves nothing loaded or allocated.
#include <setjmp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "description/description.h"
#include "fuzz_support.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "platform/keyscript.h"
#include "shell/mainloop.h"
#include "shell/startup.h"

using namespace zwr;

extern "C" void __real_exit(int status);

namespace {

jmp_buf runEnd;
bool running = false;
int exitStatus = 0;

struct Setup {
    std::string dir;
    std::string keys;
    std::vector<uint8_t> placeIndex, extraNames;
    Trip startTrip;
};

const Setup& setup() {
    static Setup s = [] {
        Setup made;
        made.dir = fuzzsupport::makeSmallDataDir("trip-fuzz");
        made.keys = made.dir + "/keys.txt";
        made.placeIndex = fuzzsupport::readFile(made.dir + "/ndind.ra");
        made.extraNames = fuzzsupport::readFile(made.dir + "/ndxnames.ra");
        setenv("ZWR_DISPLAY", "headless", 1);
        setenv("ZWR_ADAPTER", "vga", 1);
        setenv("ZWR_PRINTER", "/dev/null", 1);
        setenv("ZWR_KEYS", made.keys.c_str(), 1);
        made.startTrip = trip;
        return made;
    }();
    return s;
}

}  // namespace

// Every exit of the program lands here; outside a run it is the real exit.
extern "C" void __wrap_exit(int status) {
    if (running) {
        running = false;
        exitStatus = status;
        longjmp(runEnd, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Setup& s = setup();
    std::vector<std::string> parts = fuzzsupport::splitParts(data, size, 3);
    // Snapshots would write files where the script says: not from fuzzed input.
    // (The program's other files are in the data directory or /dev/null; the
    // working directory stays the fuzzer's, which writes its corpus there.)
    std::string& script = parts[0];
    for (size_t at = script.find("<snap"); at != std::string::npos; at = script.find("<snap", at + 1))
        script[at + 1] = 'x';
    if (!fuzzsupport::writeFile(s.keys, script))
        return 0;
    const bool ownIndex = parts[1].empty() && parts[2].empty();
    if (!fuzzsupport::writePartOr(s.dir + "/ndind.ra", parts[1], s.placeIndex) ||
        !fuzzsupport::writePartOr(s.dir + "/ndxnames.ra", parts[2], s.extraNames))
        return 0;
    keyboardResetScript();
    trip = s.startTrip;
    char program[] = "zwr";
    char* argv[] = {program, nullptr};
    running = true;
    if (setjmp(runEnd) == 0)
        mainLoop(1, argv);
    // The program ended: by Esc and J (0) or at the end of the script (10),
    // with everything released; an index of the input may also be refused at
    // the start-up (2, data not loaded).
    if (exitStatus != 0 && exitStatus != exitStatusKeysEnded && (ownIndex || exitStatus != 2))
        std::abort();
    // That end keeps the parts loaded before the refused one, as the process
    // would end right after: they are unloaded here for the next run.
    if (exitStatus == 2)
        loadNetworkData(0);
    if (network.loadedParts != 0 || descriptionTable != nullptr)
        std::abort();
    for (const RouteSlot& slot : routeSlots)
        if (slot.stops != nullptr)
            std::abort();
    return 0;
}
