// The builder's output: a data set written into a fresh directory beside the
// target and put in place whole, so that every reader of the target sees the
// old set or the new one, never a mix, and a build that fails or is killed
// leaves the old set as it was.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "format/dataformat.h"
#include "platform/osfile.h"
#include "zwr-build/build.h"

namespace zwr::build {

namespace fs = std::filesystem;

namespace {

int failWith(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
    return -1;
}

// A directory beside `out` for the new set, readable by everyone (mkdtemp
// makes it private). "" when it cannot be made.
fs::path makeSibling(const fs::path& out, std::string* error) {
    fs::path parent = out.parent_path();
    if (parent.empty())
        parent = ".";
    std::string pattern = (parent / ("." + out.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        failWith(error, "cannot create a directory beside " + out.string() + ": " + std::strerror(errno));
        return {};
    }
    std::error_code ec;
    fs::permissions(name.data(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    return fs::path(name.data());
}

// Writes the set (and the projection file) into `dir` and forces it to the
// disk.
int fillDirectory(const fs::path& dir, const DataSet& data, const Projection* projection,
                  WrittenNetwork* written, std::string* error) {
    if (writeDataSet(dir.string(), data, written, error) != 0)
        return -1;
    if (projection != nullptr) {
        std::ofstream file(dir / projectionFileName, std::ios::binary);
        file << projection->fileText();
        file.close();
        if (!file)
            return failWith(error, std::string("cannot write ") + projectionFileName);
    }
    if (osSyncDirectoryFiles(dir.string()) != 0)
        return failWith(error, "cannot force the new files in " + dir.string() + " to the disk");
    return 0;
}

// Hard-links (or else copies) a file of the old directory into the new one.
bool takeFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove(to, ec);
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// Takes into `fresh` what the old directory holds and the build does not
// make: other files (sources, notes) and, unless resetSettings, the user's
// settings. Subdirectories are listed in *moveAfter, to be moved over once
// the directories are exchanged.
int takeOthers(const fs::path& old, const fs::path& fresh, bool resetSettings,
               std::vector<fs::path>* moveAfter, std::string* error) {
    std::error_code ec;
    for (fs::directory_iterator it(old, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        const bool settings = name == dataformat::settingsFile;
        if (settings && resetSettings)
            continue;
        if (!settings && fs::exists(fresh / name))
            continue;  // the build's own file
        if (it->is_directory(ec)) {
            moveAfter->push_back(name);
            continue;
        }
        if (!it->is_regular_file(ec))
            continue;
        if (!takeFile(it->path(), fresh / name))
            return failWith(error, "cannot take " + it->path().string() + " into the new set");
    }
    if (ec)
        return failWith(error, "cannot read " + old.string() + ": " + ec.message());
    return 0;
}

// Puts `fresh` in the place of the existing directory `out` under its lock.
int replaceDirectory(const fs::path& fresh, const fs::path& out, bool resetSettings, std::string* error) {
    DirectoryLock lock(out.string());
    if (!lock.held())
        return failWith(error, lock.error());
    std::vector<fs::path> moveAfter;
    if (takeOthers(out, fresh, resetSettings, &moveAfter, error) != 0)
        return -1;
    if (osSyncDirectoryFiles(fresh.string()) != 0)
        return failWith(error, "cannot force " + fresh.string() + " to the disk");
    if (osExchangeDirectories(fresh.string(), out.string(), error) != 0)
        return -1;
    // `fresh` now names the old directory.
    for (const fs::path& name : moveAfter) {
        std::error_code ec;
        fs::rename(fresh / name, out / name, ec);
    }
    fs::path parent = out.parent_path();
    osSyncDirectory(parent.empty() ? "." : parent.c_str());
    return 0;
}

int writeDirectory(const std::string& outDir, const DataSet& data, const Projection* projection,
                   WrittenNetwork* written, std::string* error, bool resetSettings) {
    std::error_code ec;
    fs::path out = fs::path(outDir);
    if (out.filename().empty())
        out = out.parent_path();
    fs::path parent = out.parent_path();
    if (parent.empty())
        parent = ".";
    if (!fs::is_directory(parent, ec))
        return failWith(error, parent.string() + ": no such directory");
    if (fs::exists(out, ec) && !fs::is_directory(out, ec))
        return failWith(error, out.string() + " exists and is not a directory");
    const fs::path fresh = makeSibling(out, error);
    if (fresh.empty())
        return -1;
    int result = fillDirectory(fresh, data, projection, written, error);
    if (result == 0) {
        // A new directory is renamed into place; when another build made it
        // meanwhile (the rename refuses a directory with files), it is
        // replaced as an existing one.
        if (std::rename(fresh.c_str(), out.c_str()) == 0)
            osSyncDirectory(parent.c_str());
        else if (errno == ENOTEMPTY || errno == EEXIST || errno == EISDIR)
            result = replaceDirectory(fresh, out, resetSettings, error);
        else
            result = failWith(error, "cannot rename the new data into " + out.string() + ": " + std::strerror(errno));
    }
    // What is left at `fresh`: the old set after an exchange, or the new one
    // after a failure.
    fs::remove_all(fresh, ec);
    return result;
}

}  // namespace

int writeDataDirectory(const std::string& outDir, const DataSet& data, WrittenNetwork* written,
                       std::string* error, bool resetSettings) {
    return writeDirectory(outDir, data, nullptr, written, error, resetSettings);
}

int writeDataDirectory(const std::string& outDir, const DataSet& data, const Projection& projection,
                       WrittenNetwork* written, std::string* error, bool resetSettings) {
    return writeDirectory(outDir, data, &projection, written, error, resetSettings);
}

}  // namespace zwr::build
