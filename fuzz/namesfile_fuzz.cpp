// Fuzzes the data builder's name rules (renames, drops, extra names and
// added places), then applies the rules to a few places.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zwr-build/build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::makeTempDir("namesfile-fuzz") + "/names.txt";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    std::vector<zwrbuild::NameRule> rules;
    std::vector<zwrbuild::Place> added;
    std::string error;
    const int result = zwrbuild::readNameRules(path, &rules, &added, &error);
    if (result != 0 && result != -1)
        std::abort();
    if (result == -1 && error.empty())
        std::abort();
    for (const zwrbuild::NameRule& r : rules)
        if (r.from.empty() || r.to.empty())
            std::abort();
    for (const zwrbuild::Place& p : added) {
        if (p.name.empty())
            std::abort();
        if (!(p.at.lat >= -90 && p.at.lat <= 90 && p.at.lon >= -180 && p.at.lon <= 180))
            std::abort();
    }
    std::vector<zwrbuild::Place> places(4);
    places[0].name = "Amsterdam";
    places[1].name = "Den Haag";
    places[2].name = "Bergen";
    places[3].name = "Bergen";
    for (const zwrbuild::NameRule& r : rules) {
        zwrbuild::Place p;
        p.name = r.from;
        places.push_back(p);
    }
    zwrbuild::applyNameRules(rules, &places);
    for (const zwrbuild::Place& p : places)
        if (p.name == "-")
            std::abort();
    return 0;
}
