// Fuzzes what the programs read from their command lines: the words (the
// bytes split at NUL) through the option table's parser, each word as a
// divisor, and the near names of zwr-route's "did you mean" for the first word
// among the others.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"
#include "description/divisor.h"
#include "zwr-route/suggest.h"

namespace {

// The first entry has no name and acts as a heading. Entries with a value placeholder ("DIR", "N")
// take a value, the others are flags, and a fourth field gives a second name.
const zwr::cli::Option table[] = {
    {nullptr, nullptr, "Heading:"},
    {"--data", "DIR", "a value"},
    {"--detail", "N", "a value with another name", "--mode"},
    {"--quiet", nullptr, "a flag", "-q"},
    {"-v", nullptr, "a short flag"},
};

// This is true only when o points into this table at an entry with a name, so an argument tied to
// the heading row fails.
bool inTable(const zwr::cli::Option* o) {
    for (const zwr::cli::Option& t : table)
        if (&t == o)
            return t.name != nullptr;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each NUL ends a word. There are at most 64 words of at most 64 bytes each, and extra bytes
    // are dropped. For example, "a\0b" gives {"prog", "a", "b"}.
    std::vector<std::string> words{"prog"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else if (word.size() < 64) {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    // argv points into the strings in words, so words must not change after this point.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const zwr::cli::ParseResult r = zwr::cli::parseArguments(static_cast<int>(words.size()), argv.data(), table);
    // Subtract one for "prog": the parser may not return more arguments than it was given words.
    if (r.arguments.size() > words.size() - 1)
        std::abort();
    for (const zwr::cli::Argument& a : r.arguments)
        if (a.option != nullptr && (!inTable(a.option) || (a.option->value == nullptr && !a.value.empty())))
            std::abort();
    if (r.unknownOption && r.error.empty())
        std::abort();

    for (const std::string& w : words) {
        // Any word that is accepted as a divisor must lie within the bounds.
        double divisor = -1.0;
        if (zwr::distanceDivisorOfText(w.c_str(), &divisor) &&
            !(std::isfinite(divisor) && divisor >= zwr::minimumDistanceDivisor &&
              divisor <= zwr::maximumDistanceDivisor))
            std::abort();
    }

    const std::vector<std::string> names(words.begin() + 1, words.end());
    // The final push_back guarantees at least two words, so the key is the first word after
    // "prog", which is also names[0].
    const std::string& key = words[0 + (words.size() > 1 ? 1 : 0)];
    const std::vector<size_t> near = zwr::route::nearestNames(key, names, 5);
    if (near.size() > 5)
        std::abort();
    for (const size_t i : near) {
        if (i >= names.size())
            std::abort();
        const size_t d = zwr::route::nameDistance(key, names[i]);
        // The allowed distance is max(1, size/3), so a 7-byte key allows 2.
        if (d > std::max<size_t>(1, key.size() / 3) || d > zwr::route::editDistance(key, names[i]))
            std::abort();
    }
    if (names.size() >= 2 &&
        zwr::route::editDistance(names[0], names[1]) != zwr::route::editDistance(names[1], names[0]))
        std::abort();
    return 0;
}
