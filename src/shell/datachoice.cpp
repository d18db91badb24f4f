// The choice of the data directory for the planner and its tools.
#include "shell/datachoice.h"

#include <cstdio>
#include <string>

#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "platform/datadir.h"
#include "platform/printable.h"

namespace zwr {

namespace {

// Points the data files at dir. False when the path does not fit the
// loaders' buffers (then nothing is changed): a cut path could name another
// directory.
bool useDirectory(const std::string& dir) {
    // Points the loaders' shared dataDirectory buffer at the directory the platform search chose
    // and classifies the result. A path too long for the buffer falls back to "." and reports
    // failure. A path holding the marker file counts as found. Otherwise one escaped line on
    // stderr lists the places tried and how to make data. reportSettingsProblem reads
    // network.loadedParts, so it only means anything after a load.
    if (dir.size() + 16 >= static_cast<size_t>(dataPathSize))
        return false;
    std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
    return true;
}

}  // namespace

DataChoice chooseDataDirectory(const char* program, const char* option, bool readOnly) {
    const DataDirectoryChoice choice = osFindDataDirectory(option, osInstalledDataDirectory(), readOnly);
    if (!choice.path.empty() && !useDirectory(choice.path)) {
        std::fprintf(stderr, "%s: the data directory's path is too long (%zu bytes, at most %d): %s\n", program,
                     choice.path.size(), dataPathSize - 17, escapeForMessage(choice.path).c_str());
        // Leaves the data files at the current directory rather than at whatever the buffer held
        // before.
        useDirectory(".");
        return DataChoice::failed;
    }
    // A named path without data falls through, so the loader fails on it.
    if (!choice.path.empty() && osHoldsData(choice.path)) {
        if (choice.inPlace)
            std::fprintf(stderr, "%s: reading the installed set %s in place (copying it to the user's "
                         "directory failed: %s)\n",
                         program, escapeForMessage(choice.path).c_str(), escapeForMessage(choice.error).c_str());
        return DataChoice::found;
    }
    // Only an empty choice points at "."; a directory named by the user stays chosen.
    if (choice.path.empty())
        useDirectory(".");
    std::string line =
        std::string(program) + ": no road data (\"" + dataMarkerFile + "\") found; tried " + choice.tried;
    if (!choice.error.empty())
        line += "; copying the installed set failed: " + choice.error;
    line += ". Make a data directory with zwr-build --out DIR and start in it or give --data DIR.";
    // The whole line is escaped, so paths and error texts with unprintable bytes cannot disturb
    // the terminal.
    std::fprintf(stderr, "%s\n", escapeForMessage(line).c_str());
    return DataChoice::missing;
}

bool selectDataDirectory(const char* program, const char* option) {
    // Uses readOnly false, so an installed set is never read in place here.
    return chooseDataDirectory(program, option) == DataChoice::found;
}

const char* selectedDataDirectory() {
    return dataDirectory;
}

void reportSettingsProblem(const char* program) {
    const bool linksLoaded = (network.loadedParts & dataLinks) != 0;
    const bool searchLoaded = (network.loadedParts & dataSearch) != 0;
    // Reported only when the links were loaded but the search part was not, and a problem text
    // exists.
    if (linksLoaded && !searchLoaded && settingsProblem()[0] != '\0')
        std::fprintf(stderr, "%s: the road network was read, but the settings file %s; zwr-settings repairs it\n",
                     program, escapeForMessage(settingsProblem()).c_str());
}

}  // namespace zwr
