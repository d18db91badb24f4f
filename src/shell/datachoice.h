// The choice of the data directory for the planner and its tools.
#pragma once

namespace zwr {

// What the choice came to.
enum class DataChoice {
    found,    // a directory with data; the data files point at it
    missing,  // no directory with data: the loader will fail (and say so)
    failed,   // the choice itself failed (a path too long to use): the
              // program ends with status 2 (the message is printed)
};

// Finds the data directory (see platform/datadir.h: --data DIR, the current
// directory when it holds "zevdata.ra", $ZWR_DATA, the user's copy of the
// installed set) and points the data files at it. When no directory with
// data is found, one line on standard error names the places tried and how
// to make data; a directory named by --data or $ZWR_DATA stays chosen so
// that the loader fails on it, else the files point at the current
// directory. readOnly: the program writes nothing there, so the installed set
// is read in place when the user's copy cannot be made.
DataChoice chooseDataDirectory(const char* program, const char* option, bool readOnly = false);
// The same, true when a directory with data was found.
bool selectDataDirectory(const char* program, const char* option);

// The directory chosen last ("." before any choice).
const char* selectedDataDirectory();

// After loadNetworkData failed: when the settings file ("params.ra") is what
// failed, one line on standard error names it and says what was wrong.
void reportSettingsProblem(const char* program);

}  // namespace zwr
