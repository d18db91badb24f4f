// The choice of the data directory for the planner and its tools.
#include "shell/datachoice.h"

#include <cstdio>
#include <string>

#include "map/routes.h"
#include "names/nameindex.h"
#include "platform/datadir.h"

namespace zwr {

namespace {

// Points the data files and the route files at dir. False when the path does
// not fit the loaders' buffers (then nothing is changed).
bool useDirectory(const std::string& dir) {
    if (dir.size() + 16 >= static_cast<size_t>(dataPathSize) ||
        dir.size() + 16 >= static_cast<size_t>(mapPathSize))
        return false;
    std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
    std::snprintf(routeDirectory, mapPathSize, "%s", dir.c_str());
    return true;
}

}  // namespace

bool selectDataDirectory(const char* program, const char* option) {
    const DataDirectoryChoice choice = osFindDataDirectory(option, osInstalledDataDirectory());
    if (!choice.path.empty() && osHoldsData(choice.path)) {
        if (useDirectory(choice.path))
            return true;
        std::fprintf(stderr, "%s: the data directory's path is too long: %s\n", program, choice.path.c_str());
        useDirectory(".");
        return false;
    }
    // A directory named by --data or $ZWR_DATA stays chosen, so that the
    // loader fails on it rather than reading the current directory's data.
    if (choice.path.empty() || !useDirectory(choice.path))
        useDirectory(".");
    std::string line =
        std::string(program) + ": no road data (\"" + dataMarkerFile + "\") found; tried " + choice.tried;
    if (!choice.error.empty())
        line += "; copying the installed set failed: " + choice.error;
    line += ". Make a data directory with zwr-build --out DIR and start in it or give --data DIR.";
    std::fprintf(stderr, "%s\n", line.c_str());
    return false;
}

const char* selectedDataDirectory() {
    return dataDirectory;
}

}  // namespace zwr
