// The route description: the table of rows built from a computed route, the
// drawing of its rows and totals in the left panel.
#include "description/description.h"

#include <cstdio>
#include <cstring>

#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"
#include "panel/textout.h"
#include "screen/layout.h"

namespace zwr {

DescriptionRow* descriptionTable = nullptr;
double distanceDivisor = 1.0;
uint16_t routeMinutes = 0;
NodeId descriptionRowNodes[maxDescriptionRows];
uint16_t routeDistance = 0;

namespace {

// Characters at which place and road names are cut into tokens.
constexpr char placeSeparators[] = "~+*";
constexpr char roadSeparators[] = ";(,";

// Size of the copies of road-name tokens compared while walking a route. Longer
// road names are cut; the first 255 characters decide a road change.
constexpr size_t roadTextSize = 256;

constexpr size_t roadChars = sizeof(DescriptionRow::road) - 1;          // 20

// Copies the first token of text (leading separators skipped, the token ends
// before the next separator) into out, cut to outSize - 1 characters. Returns
// false, with out empty, when the text is absent or holds no token.
bool copyFirstToken(char* out, size_t outSize, const char* text, const char* separators) {
    out[0] = '\0';
    if (text == nullptr)
        return false;
    text += std::strspn(text, separators);
    size_t length = std::strcspn(text, separators);
    if (length == 0)
        return false;
    if (length > outSize - 1)
        length = outSize - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// Whole minutes of a travel time in hours-per-hectometre sums (6 x time),
// rounded to the nearest minute. Times that do not fit 16 bits are held at
// the largest value.
uint16_t roundedMinutes(double legTime) {
    double minutes = 6.0 * legTime + 0.5;
    if (!(minutes > 0.0))
        return 0;
    if (minutes >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(minutes);
}

}  // namespace

uint16_t shownDistance(uint16_t hectometres) {
    double tenths = hectometres / distanceDivisor + 0.5;
    // A divisor that is negative or very small would give a value outside
    // 16 bits; such values are held at the nearest end of the range.
    if (!(tenths > 0.0))
        return 0;
    if (tenths >= 65535.0)
        return 65535;
    return static_cast<uint16_t>(tenths);
}

bool copyShownPlaceName(ShownPlaceName& out, NodeId node) {
    return copyFirstToken(out, sizeof out, placeNameOfNode(node), placeSeparators);
}

int compareTokens(const char* a, const char* b) {
    if (a == nullptr && b == nullptr)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    return std::strcmp(a, b);
}

int16_t buildDescription(NodeId from, NodeId to, int16_t mode) {
    if (from == to)
        return 0;
    if (from == noNode || to == noNode)
        return 0;
    if (descriptionTable == nullptr)
        return 0;
    if (findRoute(from, to) != 0)
        return 0;

    routeTotals(from, &routeMinutes, &routeDistance);

    int16_t rows = 0;
    uint16_t legDist = 0;
    double legTime = 0.0;
    char currentToken[roadTextSize] = "";
    char previousToken[roadTextSize] = "";
    bool haveCurrent = false;
    bool havePrevious = false;
    NodeId q = from;
    LinkId k = noLink;
    uint32_t steps = 0;

    for (;;) {
        std::memcpy(previousToken, currentToken, sizeof previousToken);
        havePrevious = haveCurrent;

        // The walk is lost when no link leads on toward the destination, or when
        // it has taken more steps than the network has nodes (it runs in a
        // circle). The description then ends at q.
        bool lost = false;
        if (q != to) {
            k = nextRouteLink(q);
            haveCurrent = copyFirstToken(currentToken, sizeof currentToken,
                                         k == noLink ? nullptr : roadNameOfLink(k), roadSeparators);
            lost = k == noLink || steps >= network.nodeCount || network.links[k].farNode >= network.nodeCount;
        }

        const char* place = placeNameOfNode(q);
        bool suppressed = place != nullptr && ((mode == 1 && (place[0] == '+' || place[0] == '*')) ||
                                               (mode == 2 && place[0] == '+'));
        bool roadChanges =
            compareTokens(haveCurrent ? currentToken : nullptr, havePrevious ? previousToken : nullptr) != 0;

        if (q == to || q == from || lost || roadChanges || (place != nullptr && !suppressed)) {
            DescriptionRow& row = descriptionTable[rows];
            descriptionRowNodes[rows] = q;
            // A place name made only of marker characters has no token: it is
            // shown like a node without a name.
            if (!copyFirstToken(row.location, sizeof row.location, place, placeSeparators))
                std::snprintf(row.location, sizeof row.location, " ");
            if (haveCurrent)
                std::snprintf(row.road, sizeof row.road, "%.*s", static_cast<int>(roadChars), currentToken);
            else
                std::snprintf(row.road, sizeof row.road, " ");

            // The leg that has just ended belongs to the row before.
            DescriptionRow& previous = descriptionTable[rows > 0 ? rows - 1 : 0];
            previous.legDistance = legDist;
            previous.legMinutes = roundedMinutes(legTime);

            showBuiltRow(rows, false);
            rows++;
            if (rows == maxDescriptionRows || q == to || lost)
                break;
            legDist = 0;
            legTime = 0.0;
        }

        const LinkRecord& link = network.links[k];
        q = link.farNode;
        legDist = static_cast<uint16_t>(legDist + link.distance);
        // A class with speed 0 counts as 1 km/h, as in the route search and its
        // totals, so the rows add up to the total.
        const int16_t speed = classSpeed(link.roadClass);
        legTime += static_cast<double>(link.distance) / static_cast<double>(speed > 0 ? speed : 1);
        steps++;
    }

    DescriptionRow& last = descriptionTable[rows - 1];
    last.legMinutes = 0;
    last.legDistance = 0;
    last.road[0] = '\0';
    showBuiltRow(rows, true);
    drawRouteTotals();
    return rows;
}

void showBuiltRow(int16_t count, bool locationOnly) {
    if (count <= 0)
        return;
    int16_t statusRow = screenLayout.statusRow;
    if (count < statusRow - 7) {
        drawDescriptionRow(static_cast<int16_t>(count - 1), static_cast<int16_t>(count - 1), locationOnly);
    } else {
        scrollPanel(1, 1, 6, 39, static_cast<int16_t>(statusRow - 3));
        drawDescriptionRow(static_cast<int16_t>(statusRow - 9), static_cast<int16_t>(count - 1),
                           locationOnly);
    }
}

void drawDescriptionRow(int16_t line, int16_t row, bool locationOnly) {
    if (row < 0 || row >= descriptionTableRows || descriptionTable == nullptr)
        return;
    const DescriptionRow& r = descriptionTable[row];
    int16_t textRow = static_cast<int16_t>(line + 6);
    if (locationOnly) {
        printAt(1, textRow, screenLayout.panelAttr, "%-23.23s", r.location);
    } else {
        uint16_t d = shownDistance(r.legDistance);
        printAt(1, textRow, screenLayout.panelAttr, "%-23.23s %-4.4s %4u%4u.%u", r.location, r.road,
                static_cast<unsigned>(r.legMinutes), static_cast<unsigned>(d / 10),
                static_cast<unsigned>(d % 10));
    }
}

void drawRouteTotals() {
    int16_t textRow = static_cast<int16_t>(screenLayout.statusRow - 1);
    printAt(28, textRow, 0, "%3u:%02d", static_cast<unsigned>(routeMinutes / 60), routeMinutes % 60);
    uint16_t d = shownDistance(routeDistance);
    if (d < 10000)
        printAt(35, textRow, 0, "%3u.%u", static_cast<unsigned>(d / 10), static_cast<unsigned>(d % 10));
    else
        printAt(35, textRow, 0, "%5u", static_cast<unsigned>((d + 5) / 10));
}

}  // namespace zwr
