// File services of the operating system: whole-file replacement and the
// directory lock.
#include "platform/osfile.h"

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zwr {

// fflush only hands the stream's buffer to the kernel; fsync on the descriptor under it then waits
// for the disk, so both steps are needed and a failure of either gives -1.
int osSyncFile(std::FILE* stream) {
    if (!stream)
        return -1;
    if (std::fflush(stream) != 0)
        return -1;
    return fsync(fileno(stream)) == 0 ? 0 : -1;
}

// On POSIX, rename replaces an existing `to` in one step. Every failure becomes -1, and errno is
// left as rename set it.
int osReplaceFile(const char* from, const char* to) {
    if (!from || !to)
        return -1;
    return std::rename(from, to) == 0 ? 0 : -1;
}

int osRemoveFile(const char* path) {
    if (!path)
        return -1;
    // ENOENT from unlink means the file was already gone, which counts as success. A null path
    // gives -1 without calling unlink.
    if (unlink(path) == 0 || errno == ENOENT)
        return 0;
    return -1;
}

int osSyncDirectory(const char* path) {
    if (!path)
        return -1;
    // O_DIRECTORY makes the open fail when the path names anything but a directory, so a file's
    // path gives -1 here.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Some file systems refuse fsync on a directory; their entries are then
    // as durable as they can be made.
    const int result = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : -1;
    close(fd);
    return result;
}

namespace {

// Example: "a/b/c.ini" gives "a/b", "/c.ini" gives "/" and "c.ini" gives ".". Each result can be
// opened as the directory that holds the file.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take fewer bytes than asked, so the loop moves on by what was written until none are
// left. EINTR retries the call, and a zero or negative count ends the loop with false.
bool writeAll(int fd, const void* bytes, size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Lets each failure path set the optional message and return -1 in one expression.
int failWith(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
    return -1;
}

}  // namespace

int osWriteFileWhole(const std::string& path, const void* bytes, size_t size, std::string* error,
                     unsigned mode) {
    if (path.empty())
        return failWith(error, "no file name");
    const std::string dir = directoryOf(path);
    // mkostemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable
    // NUL-terminated buffer. For example, "s.ini" becomes "s.ini.tmp-" plus six characters, the
    // shape osRemoveLeftTemporaries looks for.
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return failWith(error, "cannot create a file in " + dir + ": " + std::strerror(errno));
    // The replacement keeps the mode of the file it replaces; a new file gets
    // `mode` (mkstemp made it private).
    struct stat old;
    // The permission bits (07777: setuid, setgid and sticky included) are taken only from a
    // regular file already at `path`. When stat fails or the path is something else, `mode` is
    // used.
    const mode_t wanted = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                                : static_cast<mode_t>(mode);
    bool ok = fchmod(fd, wanted) == 0;
    ok = ok && writeAll(fd, bytes, size);
    // The write's errno is saved before fsync and close can change it.
    const int writeErrno = errno;
    ok = ok && fsync(fd) == 0;
    // close is called before `ok` is tested, so the descriptor is closed even when an earlier step
    // failed.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        const int e = writeErrno != 0 ? writeErrno : errno;
        // Removing the temporary on failure leaves the file at `path` as it was, with no stray
        // temporary beside it.
        unlink(name.data());
        return failWith(error, "cannot write " + std::string(name.data()) + ": " + std::strerror(e));
    }
    // Because the temporary lies in the same directory, rename replaces `path` in one step. A
    // reader opens either the old file or the new one.
    if (std::rename(name.data(), path.c_str()) != 0) {
        const int e = errno;
        unlink(name.data());
        return failWith(error, "cannot rename " + std::string(name.data()) + " to " + path + ": " +
                                   std::strerror(e));
    }
    // The new name is on the disk only when the directory is.
    if (osSyncDirectory(dir.c_str()) != 0)
        return failWith(error, "cannot force " + dir + " to the disk: " + std::strerror(errno));
    return 0;
}

// A temporary's name is the file's base name, ".tmp-" and six characters from mkostemp. So only
// names exactly six longer than the prefix that start with it are removed. A directory that cannot
// be opened counts as nothing removed.
int osRemoveLeftTemporaries(const std::string& path) {
    const std::string dir = directoryOf(path);
    const size_t slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            unlink((dir + "/" + name).c_str()) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

// stat follows links, so a link to a regular file is synced too. A file that cannot be opened or
// synced makes the result -1, but the walk goes on through the rest. The directory is synced last
// so that its names are durable as well.
int osSyncDirectoryFiles(const std::string& dir) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return -1;
    int result = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string path = dir + "/" + entry->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0)
            result = -1;
        if (fd >= 0)
            close(fd);
    }
    closedir(listing);
    return osSyncDirectory(dir.c_str()) == 0 ? result : -1;
}

int osExchangeDirectories(const std::string& fresh, const std::string& target, std::string* error) {
#ifdef RENAME_EXCHANGE
    // RENAME_EXCHANGE swaps both names in one step. ENOSYS, EINVAL or ENOTSUP (a kernel or file
    // system without it) fall through to the renames below; any other errno is reported.
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    // Only a system or file system without the exchange takes the way below.
    if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP)
        return failWith(error, "cannot exchange " + fresh + " and " + target + ": " + std::strerror(errno));
#endif
    // Example: with fresh "d.new" and target "d", "d" becomes "d.new.old", then "d.new" becomes
    // "d", and finally "d.new.old" becomes "d.new". This is the same end state the exchange gives.
    const std::string aside = fresh + ".old";
    if (std::rename(target.c_str(), aside.c_str()) != 0)
        return failWith(error, "cannot rename " + target + " aside: " + std::strerror(errno));
    if (std::rename(fresh.c_str(), target.c_str()) != 0) {
        const int e = errno;
        // Moving the old directory back restores `target` when the second rename fails. A failure
        // of this rename is not reported.
        std::rename(aside.c_str(), target.c_str());
        return failWith(error, "cannot rename " + fresh + " to " + target + ": " + std::strerror(e));
    }
    // The old directory under the name the caller removes.
    std::rename(aside.c_str(), fresh.c_str());
    return 0;
}

namespace {

// Removes the directories `tag`-PID-XXXXXX in `base` that belong to this user
// and whose process no longer runs, with the files in them.
void removeLeftPrivateDirectories(const std::string& base, const std::string& tag) {
    DIR* listing = opendir(base.c_str());
    if (listing == nullptr)
        return;
    const std::string prefix = tag + "-";
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        // Names have the form tag-PID-XXXXXX. strtol must stop at the '-' before the random part,
        // so "zwr-4321-ab12Cd" gives 4321. This process's own PID is skipped, which keeps the
        // directory just made.
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '-' || pid == getpid())
            continue;
        // Signal 0 tests for the process without signalling it. Only ESRCH (no such process) marks
        // the directory as left over.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;  // running (or not ours to ask): kept
        const std::string dir = base + "/" + name;
        struct stat st;
        // lstat does not follow a symbolic link. The owner check limits removal to this user's
        // directories.
        if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
            continue;
        if (DIR* inner = opendir(dir.c_str())) {
            // Names starting with '.' are skipped, "." and ".." among them. If such a file
            // remains, rmdir fails and the directory stays.
            while (const dirent* file = readdir(inner))
                if (file->d_name[0] != '.')
                    unlink((dir + "/" + file->d_name).c_str());
            closedir(inner);
        }
        rmdir(dir.c_str());
    }
    closedir(listing);
}

}  // namespace

std::string osMakePrivateDirectory(const char* tag, std::string* error) {
    std::vector<std::string> bases;
    // Only absolute values of the variables are used; /tmp is tried last whatever they hold.
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/')
            bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");
    std::string tried;
    for (const std::string& base : bases) {
        std::string pattern = base + "/" + tag + "-" + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp creates the directory with mode 0700. Left directories are cleaned only in the
        // base where the new one was made.
        if (mkdtemp(name.data()) != nullptr) {
            removeLeftPrivateDirectories(base, tag);
            return name.data();
        }
        // Each failed base is added with its error text, such as "/tmp (No space left on device)",
        // to form the message used when no base works.
        tried += (tried.empty() ? "" : ", ") + base + " (" + std::strerror(errno) + ")";
    }
    failWith(error, "cannot make a directory in " + tried);
    return "";
}

DirectoryLock::DirectoryLock(const std::string& dir) {
    // An empty path locks the current directory.
    const std::string path = dir.empty() ? std::string(".") : dir;
    // A directory swapped in takes one more round; a file system whose
    // numbers never agree (the web page's) does not hold the planner forever.
    for (int round = 0;; ++round) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            error_ = "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        int r;
        // flock with LOCK_EX blocks until no other open file description holds the lock. A signal
        // that interrupts the wait restarts it.
        do
            r = flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            error_ = "cannot lock " + path + ": " + std::strerror(errno);
            close(fd);
            return;
        }
        // The lock counts only when its directory is still the one at the
        // path: a directory swapped in meanwhile has a lock of its own.
        struct stat held;
        struct stat now;
        // A failed fstat or stat counts as "not the same", so the lock is taken again.
        const bool same = fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 &&
                          held.st_dev == now.st_dev && held.st_ino == now.st_ino;
        // round runs from 0 to 100, so there are at most 101 attempts. The last lock is kept even
        // when the numbers still differ.
        if (same || round >= 100) {
            fd_ = fd;
            return;
        }
        close(fd);
    }
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0)
        close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace zwr
