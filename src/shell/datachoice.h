// The choice of the data directory for the planner and its tools.
#pragma once

namespace zwr {

// Finds the data directory (see platform/datadir.h: --data DIR, the current
// directory when it holds "zevdata.ra", $ZWR_DATA, the user's copy of the
// installed set) and points the data files and the route files at it. When
// no directory with data is found, one line on standard error names the
// places tried and how to make data, the files stay pointed at the current
// directory (where the loader then fails as before) and false is returned.
bool selectDataDirectory(const char* program, const char* option);

// The directory chosen last ("." before any choice).
const char* selectedDataDirectory();

}  // namespace zwr
