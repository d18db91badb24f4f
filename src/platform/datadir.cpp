// The data directory's search and the seeding of the user's copy.
#include "platform/datadir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zwr {

namespace fs = std::filesystem;

#ifndef ZWR_INSTALLED_DATA_RELATIVE
#define ZWR_INSTALLED_DATA_RELATIVE "../share/zwr/nl"
#endif

namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The user's copy: $XDG_DATA_HOME/zwr/nl, else $HOME/.local/share/zwr/nl
// ("" without either). A relative XDG_DATA_HOME is ignored, as the base
// directory rules ask.
std::string userDataDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (isAbsolute(xdg))
        return std::string(xdg) + "/zwr/nl";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/share/zwr/nl";
    return "";
}

// Copies one regular file and forces it to the disk; the copy is writable by
// its owner whatever the mode of the (read-only) original.
bool copyFile(const fs::path& from, const fs::path& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    close(in);
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    return ok;
}

void syncDirectory(const fs::path& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool osHoldsData(const std::string& dir) {
    if (dir.empty())
        return false;
    // Whatever its kind: a damaged marker still marks the directory, and the
    // loader then says the data cannot be loaded.
    struct stat st;
    return stat((dir + "/" + dataMarkerFile).c_str(), &st) == 0;
}

std::string osInstalledDataDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return "";
    return (exe.parent_path() / ZWR_INSTALLED_DATA_RELATIVE).lexically_normal().string();
}

int osSeedDataDirectory(const std::string& from, const std::string& to, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr)
            *error = why;
        return -1;
    };
    const fs::path target(to);
    const fs::path parent = target.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec)
        return fail("cannot create " + parent.string() + ": " + ec.message());

    // The temporary directory lies beside the target, so the rename that
    // completes the copy stays within one file system.
    std::string pattern = (parent / ("." + target.filename().string() + ".new-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return fail("cannot create a directory in " + parent.string() + ": " + std::strerror(errno));
    const fs::path temp(name.data());
    chmod(temp.c_str(), 0755);

    std::string why;
    fs::directory_iterator it(from, ec);
    if (ec)
        why = "cannot read " + from + ": " + ec.message();
    for (; why.empty() && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        if (!copyFile(it->path(), temp / it->path().filename()))
            why = "cannot copy " + it->path().string() + " to " + temp.string();
    }
    if (why.empty() && ec)
        why = "cannot read " + from + ": " + ec.message();
    if (why.empty()) {
        syncDirectory(temp);
        // rename() replaces an empty directory but never one with files in it.
        if (std::rename(temp.c_str(), target.c_str()) != 0)
            why = "cannot rename " + temp.string() + " to " + to + ": " + std::strerror(errno);
        else
            syncDirectory(parent);
    }
    if (!why.empty()) {
        fs::remove_all(temp, ec);
        return fail(why);
    }
    return 0;
}

DataDirectoryChoice osFindDataDirectory(const char* option, const std::string& installed, bool readOnly) {
    DataDirectoryChoice choice;
    auto tried = [&choice](const std::string& place) {
        if (!choice.tried.empty())
            choice.tried += ", ";
        choice.tried += place;
    };

    if (option != nullptr) {
        tried(std::string(option) + " (--data)");
        choice.path = option;
        return choice;
    }
    if (osHoldsData(".")) {
        choice.path = ".";
        return choice;
    }
    char* cwd = getcwd(nullptr, 0);
    tried(std::string(cwd != nullptr ? cwd : ".") + " (current directory)");
    std::free(cwd);

    const char* env = std::getenv("ZWR_DATA");
    if (env != nullptr && env[0] != '\0') {
        tried(std::string(env) + " ($ZWR_DATA)");
        choice.path = env;
        return choice;
    }

    const std::string user = userDataDirectory();
    if (user.empty()) {
        tried("no user data directory (neither $XDG_DATA_HOME nor $HOME is set)");
        return choice;
    }
    tried(user);
    if (osHoldsData(user)) {
        choice.path = user;
        return choice;
    }
    if (!osHoldsData(installed)) {
        tried("no installed data set" + (installed.empty() ? std::string() : " at " + installed));
        return choice;
    }
    tried("the installed set " + installed);
    std::string error;
    if (osSeedDataDirectory(installed, user, &error) == 0) {
        choice.path = user;
        choice.seeded = true;
        return choice;
    }
    // Another run may have made the copy at the same moment.
    if (osHoldsData(user)) {
        choice.path = user;
        return choice;
    }
    choice.error = error;
    if (readOnly) {
        choice.path = installed;
        choice.inPlace = true;
    }
    return choice;
}

}  // namespace zwr
