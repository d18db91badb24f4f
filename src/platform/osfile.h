// File services of the operating system that the standard library lacks:
// forcing data to the disk, replacing a file whole, and the advisory lock
// that serialises the writers of one data directory.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace zwr {

// Flushes a stream and forces its data to the disk. 0 or -1.
int osSyncFile(std::FILE* stream);
// Renames `from` over `to` atomically (same directory). 0 or -1.
int osReplaceFile(const char* from, const char* to);
// Deletes a file; a missing file is not an error. 0 or -1.
int osRemoveFile(const char* path);
// Forces a directory's entries (names made, renamed or removed) to the disk.
// 0 or -1.
int osSyncDirectory(const char* path);

// Replaces the file at `path` with `size` bytes: they are written to a
// temporary file of a unique name beside it (mkstemp, so writers never share
// one), forced to the disk, renamed over `path`, and the directory is forced
// to the disk. Readers see the old contents or the new, never a part. The new
// file has mode `mode` (less the umask). 0, or -1 with the reason in *error
// (when given); the old file is then untouched and no temporary is left.
int osWriteFileWhole(const std::string& path, const void* bytes, size_t size, std::string* error,
                     unsigned mode = 0644);

// Removes the temporaries osWriteFileWhole left beside `path` when a writer
// was killed between making and renaming one ("NAME.tmp-XXXXXX"). Only for
// a writer that holds the lock every writer of the file takes (else another
// writer's temporary could go). The number removed.
int osRemoveLeftTemporaries(const std::string& path);

// Forces every regular file of a directory, and the directory, to the disk.
// 0 or -1.
int osSyncDirectoryFiles(const std::string& dir);

// Puts directory `fresh` in the place of directory `target` and `target`'s
// old contents at `fresh`'s name, in one step where the system can
// (renameat2 with RENAME_EXCHANGE): a reader of `target` sees the old
// directory or the new one, never a mix and never nothing. Where the
// exchange is not available, `target` is renamed aside and `fresh` renamed
// into its place (a moment without `target`; put back on failure). Both
// paths must lie in one file system. 0, or -1 with the reason in *error.
int osExchangeDirectories(const std::string& fresh, const std::string& target, std::string* error);

// Makes a new directory that only this user can enter, for files that belong
// to one running program: `tag`-PID-XXXXXX (mkdtemp) under $XDG_RUNTIME_DIR
// when that is set and absolute, else under $TMPDIR, else under /tmp. Its
// path, or "" with the reason in *error (the places tried) when none could be
// made. Directories of the same tag that this user's processes left there
// when they were killed (their PID runs no more) are removed with their
// files.
std::string osMakePrivateDirectory(const char* tag, std::string* error);

// An exclusive advisory lock (flock) on a directory itself, held while the
// object lives. Every writer of the directory's shared files (the settings
// writers, the data builder's swap of the whole directory) takes it around
// its read, change and write, so the writers follow one another. Locking the
// directory rather than a file in it leaves nothing behind in a data
// directory and works in a read-only one. When the directory at the path was
// replaced while the lock was awaited (the builder swaps directories under
// it), the lock is taken again on the one now there, so a holder always
// holds the lock of the directory now at `dir`.
class DirectoryLock {
public:
    // Waits for the lock of `dir`; held() tells whether it was taken (the
    // directory may be missing), error() why not.
    explicit DirectoryLock(const std::string& dir);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace zwr
