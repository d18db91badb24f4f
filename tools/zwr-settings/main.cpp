// zwr-settings: shows and changes the route settings of a data directory
// ("params.ra": the route criterion and per road class a speed and a weight).
//
//   zwr-settings [--data DIR] [--criterion time|distance|cost]
//                [--speed CLASS=KMH]... [--weight CLASS=N]...
//
// Every value is checked before anything is written; a refused value leaves
// the file as it was. A change is made under the data directory's lock (the
// file read, changed and written while no other writer works on it) and
// written with the planner's own whole-file write (a temporary file of its
// own renamed over "params.ra"), so what it reports is what the file holds.
// The cost factors shown and written are those the planner will use,
// computed by the planner's own code from the road network and the settings.
// A missing, short or empty "params.ra" is shown as such; a change writes the
// builder's default settings with the change on them in its place.
//
// Exit status: 0 done, 1 usage, a refused value or standard output not
// written, 2 no data or no readable settings, 3 the settings could not be
// written (the file is unchanged).
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/output.h"
#include "names/nameindex.h"
#include "names/settings.h"
#include "network/network.h"
#include "network/search.h"
#include "platform/osfile.h"
#include "platform/printable.h"
#include "rawriters/rawriters.h"
#include "shell/datachoice.h"

using namespace zwr;

namespace {

constexpr int statusUsage = 1;
constexpr int statusData = 2;
constexpr int statusWrite = 3;

const char usageText[] =
    "usage: zwr-settings [--data DIR] [--criterion time|distance|cost]\n"
    "                    [--speed CLASS=KMH]... [--weight CLASS=N]...\n";

const char aboutText[] =
    "\n"
    "Shows the route settings of the planner's data directory (\"params.ra\"), and\n"
    "changes them with the options. The planner uses them from its next start.\n"
    "\n";

const cli::Option options[] = {
    {"--data", "DIR", "the data directory (default: as the planner finds it,\nsee zwr(1))"},
    {"--criterion", "C",
     "what the route minimises: time (fastest route),\n"
     "distance (shortest route) or cost (time and distance\n"
     "priced with the time and distance rates)"},
    {"--speed", "CLASS=KMH", "the speed of a road class, 1 to 255 km/h"},
    {"--weight", "CLASS=N",
     "the weight of a road class, 1 to 255 (100 is neutral;\n"
     "a higher weight makes the class more attractive)"},
    {"--help", nullptr, "this text", "-h"},
    {"--version", nullptr, "the program's version"},
};

const char classText[] =
    "\n"
    "CLASS is a number from 0 to 15 or one of the names of the table (motorway,\n"
    "trunk, primary, secondary, local, tertiary, ramp, ferry).\n"
    "\n"
    "The cost factors are those the planner will use, computed from the road\n"
    "network, the speeds, the weights and the criterion. A missing or damaged\n"
    "params.ra is shown as such; any change then writes the default settings with\n"
    "the change on them in its place.\n"
    "\n"
    "Exit status: 0 done, 1 usage, a refused value or standard output not written,\n"
    "2 no data or no readable settings, 3 the settings could not be written (the\n"
    "file is unchanged).\n";

// The names of the road classes that the data builder uses.
const char* className(int c) {
    switch (c) {
        case roadclass::motorway:
            return "motorway";
        case roadclass::trunk:
            return "trunk";
        case roadclass::primary:
            return "primary";
        case roadclass::secondary:
            return "secondary";
        case roadclass::local:
            return "local";
        case roadclass::tertiary:
            return "tertiary";
        case roadclass::ramp:
            return "ramp";
        case roadclass::ferry:
            return "ferry";
        default:
            return "-";
    }
}

const char* const criterionNames[] = {"time", "distance", "cost"};
const char* const criterionMeanings[] = {"fastest route", "shortest route", "cheapest route"};

// A whole decimal number from lo to hi, nothing else.
std::optional<int> wholeNumber(const std::string& text, int lo, int hi) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value < lo || value > hi)
        return std::nullopt;
    return value;
}

std::optional<int> roadClassOf(const std::string& text) {
    for (int c = 0; c < roadClassCount; ++c)
        if (text == className(c) && text != "-")
            return c;
    return wholeNumber(text, 0, roadClassCount - 1);
}

struct Change {
    int roadClass;
    int value;
};

// CLASS=N of --speed and --weight; false with a message when it is refused.
bool parseClassValue(const char* option, const char* text, std::vector<Change>* changes) {
    const std::string s = text;
    const size_t eq = s.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "zwr-settings: %s needs CLASS=VALUE, not \"%s\"\n", option,
                     escapeForMessage(text).c_str());
        return false;
    }
    const std::optional<int> c = roadClassOf(s.substr(0, eq));
    if (!c) {
        std::fprintf(stderr,
                     "zwr-settings: %s: unknown road class \"%s\" (a number from 0 to 15 or a name of the "
                     "table)\n",
                     option, escapeForMessage(s.substr(0, eq)).c_str());
        return false;
    }
    const std::optional<int> v = wholeNumber(s.substr(eq + 1), 1, 255);
    if (!v) {
        std::fprintf(stderr, "zwr-settings: %s: \"%s\" is not a whole number from 1 to 255\n", option,
                     escapeForMessage(s.substr(eq + 1)).c_str());
        return false;
    }
    changes->push_back({*c, *v});
    return true;
}

void printTable(const char* dir, bool factorsComputed) {
    std::printf("Settings of %s/params.ra\n\n", escapeForMessage(dir).c_str());
    if (routeCriterion < 3)
        std::printf("Route criterion: %s (%s)\n", criterionNames[routeCriterion],
                    criterionMeanings[routeCriterion]);
    else
        std::printf("Route criterion: %u (unknown)\n", static_cast<unsigned>(routeCriterion));
    std::printf("Rates of the cost criterion: time %u, distance %u\n\n", static_cast<unsigned>(timeRate),
                static_cast<unsigned>(distanceRate));
    std::printf("Class  Name        Speed (km/h)  Weight  Cost factor\n");
    for (int c = 0; c < roadClassCount; ++c) {
        const RoadClassSettings& e = roadClassTable[c];
        std::printf("%5d  %-10s  %12u  %6u  %11u\n", c, className(c), static_cast<unsigned>(e.speed),
                    static_cast<unsigned>(e.weight), static_cast<unsigned>(e.costFactor));
    }
    if (!factorsComputed)
        std::printf("\nThe cost factors are those of the file: the road network could not be loaded.\n");
}

struct Changes {
    int criterion = -1;  // unchanged
    std::vector<Change> speeds;
    std::vector<Change> weights;
    bool any() const { return criterion >= 0 || !speeds.empty() || !weights.empty(); }
};

// The builder's default settings, for a file that has to be made anew.
void installDefaults() {
    const SettingsRecord defaults = defaultSettings();
    for (int c = 0; c < roadClassCount; ++c)
        roadClassTable[c] = {defaults.speed[c], defaults.weight[c], defaults.costFactor[c]};
    timeRate = defaults.timeRate;
    distanceRate = defaults.distanceRate;
    routeCriterion = defaults.routeCriterion;
}

void applyChanges(const Changes& changes) {
    if (changes.criterion >= 0)
        routeCriterion = static_cast<uint16_t>(changes.criterion);
    for (const Change& s : changes.speeds)
        roadClassTable[s.roadClass].speed = static_cast<uint8_t>(s.value);
    for (const Change& w : changes.weights)
        roadClassTable[w.roadClass].weight = static_cast<uint8_t>(w.value);
}

// The planner's cost factors for the settings in the table: computed by the
// route search's own code over the network's links. False (the factors
// left as they are) when the links could not be loaded.
bool computeCostFactors(bool linksLoaded) {
    if (!linksLoaded)
        return false;
    costFactorsStale = true;
    updateCostFactors();
    return true;
}

// Reads, changes and writes "params.ra" under the directory's lock, so that
// no other writer's change falls between the read and the write. The
// program's status.
int changeSettings(const Changes& changes, bool linksLoaded, bool* factorsComputed) {
    const char* dir = selectedDataDirectory();
    DirectoryLock lock(dir);
    if (!lock.held()) {
        std::fprintf(stderr, "zwr-settings: %s; the settings are unchanged\n",
                     escapeForMessage(lock.error()).c_str());
        return statusWrite;
    }
    if (readSettings() != 0) {
        std::fprintf(stderr, "zwr-settings: %s; writing the default settings with the changes\n",
                     escapeForMessage(settingsProblem()).c_str());
        installDefaults();
    }
    applyChanges(changes);
    *factorsComputed = computeCostFactors(linksLoaded);
    if (writeSettings() != 0) {
        std::fprintf(stderr, "zwr-settings: %s/params.ra could not be written; it is unchanged\n",
                     escapeForMessage(dir).c_str());
        return statusWrite;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    cli::checkStandardOutputAtExit("zwr-settings");
    const char* dataOption = nullptr;
    int criterion = -1;  // unchanged
    std::vector<Change> speeds;
    std::vector<Change> weights;

    const cli::ParseResult parsed = cli::parseArguments(argc, argv, options);
    for (const cli::Argument& a : parsed.arguments) {
        if (cli::is(a, "--help")) {
            std::fputs(usageText, stdout);
            std::fputs(aboutText, stdout);
            cli::printOptionHelp(stdout, options, 26);
            std::fputs(classText, stdout);
            return 0;
        }
        if (cli::is(a, "--version")) {
            std::printf("zwr-settings %s\n", ZWR_VERSION);
            return 0;
        }
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zwr-settings: %s\n%s", escapeForMessage(parsed.error).c_str(), usageText);
        return statusUsage;
    }
    for (const cli::Argument& a : parsed.arguments) {
        const char* value = a.value.c_str();
        if (a.option == nullptr) {
            std::fprintf(stderr, "zwr-settings: unexpected argument \"%s\"\n%s", escapeForMessage(value).c_str(),
                         usageText);
            return statusUsage;
        } else if (cli::is(a, "--data")) {
            dataOption = value;
        } else if (cli::is(a, "--criterion")) {
            criterion = -1;
            for (int k = 0; k < 3; ++k)
                if (a.value == criterionNames[k])
                    criterion = k;
            if (criterion < 0) {
                std::fprintf(stderr, "zwr-settings: --criterion must be time, distance or cost, not \"%s\"\n",
                             escapeForMessage(value).c_str());
                return statusUsage;
            }
        } else if (cli::is(a, "--speed")) {
            if (!parseClassValue("--speed", value, &speeds))
                return statusUsage;
        } else if (cli::is(a, "--weight")) {
            if (!parseClassValue("--weight", value, &weights))
                return statusUsage;
        }
    }

    if (!selectDataDirectory("zwr-settings", dataOption))
        return statusData;
    std::array<RoadClassSettings, roadClassCount> table{};
    roadClassTable = table.data();
    // The links only: the search state's loader would read (and at its end
    // write) the settings themselves.
    const bool linksLoaded = loadLinks() == 0;
    bool factorsComputed = false;

    Changes changes;
    changes.criterion = criterion;
    changes.speeds = speeds;
    changes.weights = weights;
    if (changes.any()) {
        const int status = changeSettings(changes, linksLoaded, &factorsComputed);
        if (status != 0)
            return status;
    } else {
        if (readSettings() != 0) {
            std::fprintf(stderr,
                         "zwr-settings: %s; any change (for example --criterion time) writes the default "
                         "settings with it\n",
                         escapeForMessage(settingsProblem()).c_str());
            return statusData;
        }
        factorsComputed = computeCostFactors(linksLoaded);
    }
    printTable(selectedDataDirectory(), factorsComputed);
    return 0;
}
