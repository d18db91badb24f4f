// The printed route description: heading, the description table in the wide
// layout, totals, the slogan line and a form feed.
#include "description/printout.h"

#include <cstdio>
#include <string>

#include "description/description.h"
#include "panel/textout.h"
#include "platform/cp437.h"
#include "platform/printerport.h"
#include "slogan.h"

namespace zwr {

namespace {

constexpr char rule[] = "---------------------------------------------------------------";  // 63 hyphens
constexpr char columnHeading[] = " Locatie                   Weg                   Tijd Afstand";

}  // namespace

void writeDescriptionText(DescriptionPrintFunction print, const char* lineEnd, bool formFeed, NodeId from,
                          NodeId to, int16_t rowCount) {
    // The places are named as the description's rows name them: no list
    // markers, cut to the location column.
    ShownPlaceName fromName, toName;
    copyShownPlaceName(fromName, from);
    copyShownPlaceName(toName, to);

    // Only rows that the table holds can be printed.
    if (descriptionTable == nullptr || rowCount < 0)
        rowCount = 0;
    if (rowCount > descriptionTableRows)
        rowCount = descriptionTableRows;

    const char* e = lineEnd;
    print("%s%s", e, e);
    print(" Zwervik Routeplanner%s", e);
    for (int i = 0; i < 3; i++)
        print("%s", e);
    print(" %s %s%s", "Van  :", fromName, e);
    print(" %s %s%s%s%s%s%s%s%s", "Naar :", toName, e, rule, e, columnHeading, e, rule, e);
    for (int16_t i = 0; i < rowCount; i++) {
        const DescriptionRow& row = descriptionTable[i];
        uint16_t d = shownDistance(row.legDistance);
        // The precisions only bound the reads: a row holds at most 25 and 20 characters.
        print(" %-26.25s%-21.20s%5u%7u.%u%s", row.location, row.road, static_cast<unsigned>(row.legMinutes),
              static_cast<unsigned>(d / 10), static_cast<unsigned>(d % 10), e);
    }
    uint16_t d = shownDistance(routeDistance);
    print("%s%s %-45s%4u:%02d%7u.%u%s", rule, e, "Totaal", static_cast<unsigned>(routeMinutes / 60),
          routeMinutes % 60, static_cast<unsigned>(d / 10), static_cast<unsigned>(d % 10), e);
    for (int i = 0; i < 3; i++)
        print("%s", e);
    print(" %s.%s", ZWR_SLOGAN_SENTENCE, e);
    if (formFeed)
        print("%c", 12);
}

std::string printJobTitle(NodeId from, NodeId to) {
    ShownPlaceName fromName, toName;
    copyShownPlaceName(fromName, from);
    copyShownPlaceName(toName, to);
    // "ZWR route Amsterdam – Maastricht": the dash is an en dash (U+2013),
    // which code page 437 lacks, so the title is put together in UTF-8.
    return "ZWR route " + cp437ToUtf8(fromName) + " \u2013 " + cp437ToUtf8(toName);
}

int printDescription(NodeId from, NodeId to, int16_t rowCount) {
    printerPortSetJobTitle(printJobTitle(from, to).c_str());
    writeDescriptionText(printerPrint, "\n\r", true, from, to, rowCount);
    // The job goes out now, not only when the program ends; whether all of it
    // arrived is known only then.
    return printerPortFlush();
}

}  // namespace zwr
