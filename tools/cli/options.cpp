// The GNU-style reading of a command line against a program's option table,
// and the option lines of its --help.
#include "cli/options.h"

#include <cstring>

namespace zwr::cli {

namespace {

// Returns the first entry whose name or alias equals the word exactly. Entries with a null name
// are section headings and are skipped. No match gives null.
const Option* findOption(std::span<const Option> options, std::string_view name) {
    for (const Option& o : options) {
        if (o.name == nullptr)
            continue;
        if (name == o.name || (o.alias != nullptr && name == o.alias))
            return &o;
    }
    return nullptr;
}

// "-" followed by a letter or by "-": an option. "-2", "-.5" and "-" are operands.
bool looksLikeOption(const char* word) {
    // Reading word[1] stays in range, since a word starting with '-' has at least its terminator
    // after it.
    if (word[0] != '-')
        return false;
    const char c = word[1];
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

ParseResult parseArguments(int argc, char** argv, std::span<const Option> options) {
    ParseResult result;
    // Only the first error is kept. Parsing still goes on, so later words are still collected.
    auto fail = [&](std::string why) {
        if (result.error.empty())
            result.error = std::move(why);
    };
    bool operandsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (operandsOnly || !looksLikeOption(word)) {
            result.arguments.push_back({nullptr, word});
            continue;
        }
        // "--" itself is dropped and turns every later word into an operand, so "-- -x" yields the
        // operand "-x".
        if (std::strcmp(word, "--") == 0) {
            operandsOnly = true;
            continue;
        }
        // Only long forms split at '='. "--out=a.txt" looks up "--out" with the value "a.txt",
        // while "-o=x" is looked up whole.
        const char* equals = std::strncmp(word, "--", 2) == 0 ? std::strchr(word, '=') : nullptr;
        const std::string_view name = equals ? std::string_view(word, static_cast<size_t>(equals - word)) : word;
        const Option* option = findOption(options, name);
        if (option == nullptr) {
            // The flag is set only when this unknown option is the first error, so it always
            // agrees with the reported message.
            if (result.error.empty())
                result.unknownOption = true;
            fail("unknown option \"" + std::string(name) + "\"");
            continue;
        }
        if (option->value == nullptr) {
            if (equals != nullptr)
                fail(std::string(option->name) + " takes no value");
            else
                result.arguments.push_back({option, {}});
        } else if (equals != nullptr) {
            result.arguments.push_back({option, equals + 1});
        } else if (i + 1 < argc) {
            // The next word is taken as the value even if it looks like an option, so "--out
            // --verbose" gives the value "--verbose".
            result.arguments.push_back({option, argv[++i]});
        } else {
            fail(std::string(option->name) + " needs a value (" + option->value + ")");
        }
    }
    return result;
}

void printOptionHelp(std::FILE* out, std::span<const Option> options, int column) {
    for (const Option& o : options) {
        if (o.name == nullptr) {
            std::fprintf(out, "\n%s\n", o.help);
            continue;
        }
        std::string head = std::string("  ") + o.name;
        if (o.value != nullptr)
            head += std::string(" ") + o.value;
        // A single-dash alias is printed before the name, as in "  -o, --out FILE".
        if (o.alias != nullptr && o.alias[0] == '-' && o.alias[1] != '-')
            head = std::string("  ") + o.alias + ", " + head.substr(2);
        const char* text = o.help;
        // A head too long to leave a gap before the column gets a line of its own, and the help
        // then starts at the column on the next line.
        if (static_cast<int>(head.size()) + 1 > column) {
            std::fprintf(out, "%s\n", head.c_str());
            head.clear();
        }
        bool first = true;
        while (true) {
            const char* end = std::strchr(text, '\n');
            const int length = end ? static_cast<int>(end - text) : static_cast<int>(std::strlen(text));
            // Each newline in the help starts a new line padded to the column. Only the first of
            // these lines carries the head.
            std::fprintf(out, "%-*s%.*s\n", column, first ? head.c_str() : "", length, text);
            first = false;
            if (end == nullptr)
                break;
            text = end + 1;
        }
    }
}

bool is(const Argument& argument, const char* name) {
    // Operands have no option, so they never match.
    return argument.option != nullptr && std::strcmp(argument.option->name, name) == 0;
}

}  // namespace zwr::cli
