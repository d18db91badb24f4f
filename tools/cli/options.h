// A program's options, listed once: the table that the parser reads and that
// --help prints, so that what a program accepts and what it says it accepts
// cannot differ (tests/cli compares both with the man pages).
//
// The command line is read in the GNU way: "--name VALUE" or "--name=VALUE",
// options and operands in any order, "--" ends the options (every later word
// is an operand, also one that begins with "-"). A word that begins with "-"
// and then a digit or "." is an operand ("-2" is a number to check, not an
// option); a lone "-" is an operand too.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace zwr::cli {

struct Option {
    // "--data" or "-v"; nullptr makes the entry a heading of --help (its help
    // is the heading's text).
    const char* name;
    // The value's name in --help ("DIR"); nullptr for an option without value.
    const char* value;
    // The option's text in --help: lines separated by '\n', without the indent.
    const char* help;
    // Another name that means the same ("-h" for "--help"), or nullptr.
    const char* alias = nullptr;
};

// One word of the command line as read: an option of the table with its value,
// or an operand (option == nullptr, the word in value).
struct Argument {
    const Option* option = nullptr;
    std::string value;
};

struct ParseResult {
    std::vector<Argument> arguments;  // in command-line order
    // Empty when every word was read; else what was wrong with the first word
    // that could not be ("unknown option \"--x\"", "--data needs a value").
    // The words after it are still read, so that a program can learn, say,
    // the output format it should report the error in.
    std::string error;
    // Set when that word was an option the table lacks (else a value was
    // missing or given to an option that takes none).
    bool unknownOption = false;
};

ParseResult parseArguments(int argc, char** argv, std::span<const Option> options);

// The option lines of --help: each option with its value's name, its text
// from `column` on (lines too long for the column start below it); a heading
// after an empty line.
void printOptionHelp(std::FILE* out, std::span<const Option> options, int column);

// True for an argument that is this option (by name or alias).
bool is(const Argument& argument, const char* name);

}  // namespace zwr::cli
