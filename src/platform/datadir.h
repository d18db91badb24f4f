// Where the planner and its tools find their data directory, and the seeding
// of the user's own copy from the installed read-only set.
//
// The places, in order:
//   1. DIR of --data DIR, when given (an explicit choice is never overruled);
//   2. the current directory, when it holds "zevdata.ra";
//   3. $ZWR_DATA, when set;
//   4. $XDG_DATA_HOME/zwr/nl (default ~/.local/share/zwr/nl). When it does not
//      hold "zevdata.ra" and the installed set does, it is first made as a copy
//      of the installed set: the files are copied into a temporary directory
//      beside it, which is renamed to it only when every file is written, so
//      the copy is complete or absent. The installed set is only read.
// A directory chosen by --data or $ZWR_DATA is used whether or not it holds
// the data (the loader then reports what is missing); only the current
// directory and the user's copy are passed over when they lack "zevdata.ra".
// A program that only reads (zwr-route) reads the installed set in place
// when the user's copy cannot be made (a read-only $XDG_DATA_HOME).
#pragma once
#include <string>

namespace zwr {

// The file whose presence marks a data directory.
constexpr const char* dataMarkerFile = "zevdata.ra";

struct DataDirectoryChoice {
    std::string path;     // the directory to use; "" when none was found
    std::string tried;    // the places looked at, as one line of text
    std::string error;    // why making the user's copy failed ("" when it did not)
    bool seeded = false;  // the user's copy was made just now
    bool inPlace = false; // the installed set is read in place
};

// Searches the places above. option: DIR of --data, or nullptr. installed:
// the installed read-only set (osInstalledDataDirectory() unless a test
// gives another). readOnly: the program writes nothing into the directory,
// so the installed set may be read in place.
DataDirectoryChoice osFindDataDirectory(const char* option, const std::string& installed,
                                        bool readOnly = false);

// The installed read-only set: share/zwr/nl beside the running program's
// bin directory (so an installation works under any prefix and when a
// package is unpacked elsewhere). "" when the program's path is unknown.
std::string osInstalledDataDirectory();

// Copies the regular files of `from` into a new directory `to` (which must not
// hold data yet) through a temporary directory beside it. 0, or -1 with the
// reason in *error and nothing left behind.
int osSeedDataDirectory(const std::string& from, const std::string& to, std::string* error);

// True when dir holds the marker file.
bool osHoldsData(const std::string& dir);

}  // namespace zwr
