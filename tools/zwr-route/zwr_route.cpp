// zwr-route: the route description between two places, as text on standard
// output, for scripts and tests.
//
//   zwr-route FROM TO [--mode 0|1|2] [--divisor D]
//
// Reads the ".ra" files of the current directory like the planner, takes for
// FROM and TO the first place name that begins with the text (the first letter
// capitalised as the entry field does), builds the description as the planner
// does and writes the printout's text with plain "\n" line ends and no form
// feed. No data file is written: the search state, whose unloading rewrites
// "params.ra", is left loaded when the program ends.
//
// Exit status: 0 done, 1 usage, 2 data not loaded, 3 unknown place, 4 no route.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "description/description.h"
#include "description/printout.h"
#include "map/graphics.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "shell/mainloop.h"
#include "shell/startup.h"

namespace {

constexpr int statusUsage = 1;
constexpr int statusData = 2;
constexpr int statusUnknownPlace = 3;
constexpr int statusNoRoute = 4;

void usage() {
    std::fprintf(stderr, "usage: zwr-route FROM TO [--mode 0|1|2] [--divisor D]\n");
}

// The node of the first place whose name begins with text, or noNode.
NodeId placeNode(const char* text) {
    std::string typed = text;
    if (!typed.empty() && typed[0] >= 'a' && typed[0] <= 'z')
        typed[0] = static_cast<char>(typed[0] - 32);
    if (typed.empty())
        return noNode;
    return nodeOfPlaceText(typed.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const char* fromText = nullptr;
    const char* toText = nullptr;
    int16_t mode = 2;
    const char* divisorText = nullptr;

    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
            const char* value = argv[++i];
            if (std::strlen(value) != 1 || value[0] < '0' || value[0] > '2') {
                std::fprintf(stderr, "zwr-route: mode must be 0, 1 or 2, not \"%s\"\n", value);
                return statusUsage;
            }
            mode = static_cast<int16_t>(value[0] - '0');
        } else if (std::strcmp(argv[i], "--divisor") == 0 && i + 1 < argc) {
            divisorText = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        } else if (std::strncmp(argv[i], "--", 2) == 0 && argv[i][2] != '\0') {
            std::fprintf(stderr, "zwr-route: unknown option \"%s\"\n", argv[i]);
            usage();
            return statusUsage;
        } else if (fromText == nullptr) {
            fromText = argv[i];
        } else if (toText == nullptr) {
            toText = argv[i];
        } else {
            usage();
            return statusUsage;
        }
    }
    if (fromText == nullptr || toText == nullptr) {
        usage();
        return statusUsage;
    }

    // The divisor is read with the planner's own rule for its command line.
    if (divisorText != nullptr) {
        char programName[] = "zwr-route";
        char* divisorArgs[] = {programName, const_cast<char*>(divisorText), nullptr};
        distanceDivisor = parseDistanceDivisor(2, divisorArgs);
    } else {
        distanceDivisor = 1.0;
    }

    // The description draws its rows into the panel while it builds. Here the
    // panel is the headless display, so drawing is harmless and opens no window.
    setenv("ZWR_DISPLAY", "headless", 1);
    if (setVideoMode(modeHighestGraphics) != 0) {
        VideoConfig config{};
        getVideoConfig(&config);
        fillScreenLayout(config);
    }

    if (loadNetworkData(31) == -1) {
        std::fprintf(stderr, "zwr-route: the road network could not be loaded from the current directory\n");
        return statusData;
    }

    static DescriptionRow table[descriptionTableRows];
    descriptionTable = table;

    NodeId from = placeNode(fromText);
    if (from == noNode) {
        std::fprintf(stderr, "zwr-route: unknown place \"%s\"\n", fromText);
        return statusUnknownPlace;
    }
    NodeId to = placeNode(toText);
    if (to == noNode) {
        std::fprintf(stderr, "zwr-route: unknown place \"%s\"\n", toText);
        return statusUnknownPlace;
    }

    int16_t rows = buildDescription(from, to, mode);
    if (rows == 0) {
        if (from == to)
            std::fprintf(stderr, "zwr-route: no route: \"%s\" and \"%s\" are the same place\n", fromText,
                         toText);
        else
            std::fprintf(stderr, "zwr-route: no route from \"%s\" to \"%s\"\n", fromText, toText);
        return statusNoRoute;
    }

    writeDescriptionText(std::printf, "\n", false, from, to, rows);
    std::fflush(stdout);
    // Nothing is unloaded: unloading the search state would rewrite "params.ra".
    return 0;
}
