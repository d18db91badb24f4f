// The planner's entry point in the web page: the page's canvas and keys are
// the display backend, and the page's settings name it (ZWR_DISPLAY=web).
// The page's settings panel runs zwr-settings, compiled in beside the planner
// (its main is zwrSettingsMain here), through webSettingsRun.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "names/settings.h"
#include "network/search.h"
#include "platform/web/webbackend.h"
#include "shell/datachoice.h"
#include "shell/mainloop.h"

using namespace zwr;

// tools/zwr-settings/main.cpp, built into the page with its main renamed.
int zwrSettingsMain(int argc, char** argv);

// zwr-settings with the page's options (argv[0] is its name) on the planner's
// data directory; its exit status. Called by the page while the planner waits
// for a key. zwr-settings reads the file into a table of its own: the
// planner's table is kept and, once zwr-settings has written the file, read
// from it again, so that the planner's next route follows the new settings
// (and its end writes them back unchanged).
extern "C" EMSCRIPTEN_KEEPALIVE int webSettingsRun(int argc, char** argv) {
    std::string dir = selectedDataDirectory();
    std::vector<char*> args = {argv[0], const_cast<char*>("--data"), dir.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);

    RoadClassSettings* planner = roadClassTable;
    const uint16_t words[] = {timeRate, distanceRate, routeCriterion};
    const int status = zwrSettingsMain(static_cast<int>(args.size()) - 1, args.data());
    std::fflush(stdout);
    std::fflush(stderr);
    roadClassTable = planner;
    timeRate = words[0];
    distanceRate = words[1];
    routeCriterion = words[2];
    if (status == 0 && planner != nullptr && readSettings() == 0)
        costFactorsStale = true;
    return status;
}

int main(int argc, char** argv) {
    registerWebBackend();
    mainLoop(argc, argv);
}
