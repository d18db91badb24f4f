// The option tables' parser: GNU-style words, "--", operands that look like
// numbers, and the errors it reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"

namespace zwr::cli {
namespace {

const Option table[] = {
    {nullptr, nullptr, "Heading:"},
    {"--data", "DIR", "the data directory"},
    {"--detail", "N", "the detail\nsecond line", "--mode"},
    {"--quiet", nullptr, "rows only", "-q"},
    {"-v", nullptr, "verbose"},
};

// The words as "NAME=VALUE" for options and "VALUE" for operands.
std::string parsed(std::vector<std::string> words, std::string* error = nullptr) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const ParseResult r = parseArguments(static_cast<int>(argv.size()) - 1, argv.data(), table);
    std::string out;
    for (const Argument& a : r.arguments)
        out += (out.empty() ? "" : " ") + (a.option ? std::string(a.option->name) + "=" : std::string()) + a.value;
    if (error != nullptr)
        *error = r.error;
    else
        EXPECT_EQ(r.error, "");
    return out;
}

TEST(CliOptions, GnuStyleWords) {
    const struct {
        std::vector<std::string> words;
        const char* expected;
    } cases[] = {
        {{"--data", "d", "a", "b"}, "--data=d a b"},
        {{"a", "--data=d", "b"}, "a --data=d b"},
        {{"--data="}, "--data="},                       // an empty value, as given
        {{"--data", "--quiet"}, "--data=--quiet"},      // a value is the next word, whatever it is
        {{"--mode", "1", "-q", "-v"}, "--detail=1 --quiet= -v="},  // aliases are their option
        {{"--", "--quiet", "-v"}, "--quiet -v"},        // after "--" only operands
        {{"-2", "-.5", "-"}, "-2 -.5 -"},               // numbers and "-" are operands
        {{"--detail=a=b"}, "--detail=a=b"},             // the first "=" splits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(parsed(c.words), c.expected);
    }
}

TEST(CliOptions, ErrorsNameTheFirstBadWordAndReadOn) {
    const struct {
        std::vector<std::string> words;
        const char* error;
        const char* arguments;  // what was still read
    } cases[] = {
        {{"--colour", "a"}, "unknown option \"--colour\"", "a"},
        {{"--colour=red", "--data", "d"}, "unknown option \"--colour\"", "--data=d"},
        {{"-x"}, "unknown option \"-x\"", ""},
        {{"--quiet=yes"}, "--quiet takes no value", ""},
        {{"a", "--data"}, "--data needs a value (DIR)", "a"},
        {{"--dat", "x"}, "unknown option \"--dat\"", "x"},  // no abbreviations
        {{"--bad", "--worse"}, "unknown option \"--bad\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string error;
        EXPECT_EQ(parsed(c.words, &error), c.arguments);
        EXPECT_EQ(error, c.error);
    }
}

TEST(CliOptions, HelpListsEveryOptionOnceWithItsText) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    printOptionHelp(out, table, 14);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size),
              "\n"
              "Heading:\n"
              "  --data DIR  the data directory\n"
              "  --detail N  the detail\n"
              "              second line\n"
              "  -q, --quiet rows only\n"
              "  -v          verbose\n");
    std::free(text);
}

}  // namespace
}  // namespace zwr::cli
