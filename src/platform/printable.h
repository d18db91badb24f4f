// Text on its way to a terminal: bytes that a terminal would act on (escape
// sequences, other control characters) or that are no valid UTF-8 never
// reach it as they are. Every program of the planner passes the arguments it
// echoes in messages and the names it prints through these.
#pragma once
#include <string>
#include <string_view>

namespace zwr {

// For messages: valid UTF-8 printable characters as they are; every control
// character (C0, DEL, C1), every byte of an invalid UTF-8 sequence and a
// backslash written as an escape: "\x1b", "\xff", "\\". The result is plain
// printable text that shows which bytes were given.
std::string escapeForMessage(std::string_view text);

// For output: valid UTF-8 printable characters as they are; each control
// character and each invalid byte becomes `replacement`. The control
// characters in `keep` (for example "\n" for text of several lines) stay.
std::string replaceControls(std::string_view text, char replacement = '?', std::string_view keep = {});

// For names taken from outside sources: the text without its control
// characters (C0, DEL and C1); everything else, invalid bytes too, as it is.
std::string withoutControls(std::string_view text);

// The same as a test: true when `text` is valid UTF-8 without control
// characters (tab, line feed and the rest count as controls).
bool isPrintableText(std::string_view text);

}  // namespace zwr
