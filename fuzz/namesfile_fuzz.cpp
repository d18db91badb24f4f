// Fuzzes the data builder's name rules (renames, drops, extra names and
// added places), then applies the rules to a few places.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "zwr-build/build.h"

using namespace zwr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzsupport::makeTempDir("namesfile-fuzz") + "/names.txt";
    if (!fuzzsupport::writeFile(path, data, size))
        return 0;
    std::vector<build::NameRule> rules;
    std::vector<build::Place> added;
    std::string error;
    // readNameRules may return only 0 or -1, and -1 must come with a reason in error.
    const int result = build::readNameRules(path, &rules, &added, &error);
    if (result != 0 && result != -1)
        std::abort();
    if (result == -1 && error.empty())
        std::abort();
    for (const build::NameRule& r : rules)
        if (r.from.empty() || r.to.empty())
            std::abort();
    for (const build::Place& p : added) {
        if (p.name.empty())
            std::abort();
        // Written negated so that a NaN coordinate, which fails every comparison, also aborts.
        if (!(p.at.lat >= -90 && p.at.lat <= 90 && p.at.lon >= -180 && p.at.lon <= 180))
            std::abort();
    }
    std::vector<build::Place> places(4);
    places[0].name = "Amsterdam";
    places[1].name = "Den Haag";
    places[2].name = "Bergen";
    // Bergen appears twice, so the rules also meet a duplicate name.
    places[3].name = "Bergen";
    // One more place per rule, named as its source, so that every rule read matches at least one
    // place.
    for (const build::NameRule& r : rules) {
        build::Place p;
        p.name = r.from;
        places.push_back(p);
    }
    build::applyNameRules(rules, &places);
    // Once the rules are applied, no place may still be named "-".
    for (const build::Place& p : places)
        if (p.name == "-")
            std::abort();
    return 0;
}
