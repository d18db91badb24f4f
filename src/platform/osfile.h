// File services of the operating system that the standard library lacks.
#pragma once
#include <cstdio>

namespace zwr {

// Flushes a stream and forces its data to the disk. 0 or -1.
int osSyncFile(std::FILE* stream);
// Renames `from` over `to` atomically (same directory). 0 or -1.
int osReplaceFile(const char* from, const char* to);
// Deletes a file; a missing file is not an error. 0 or -1.
int osRemoveFile(const char* path);

}  // namespace zwr
