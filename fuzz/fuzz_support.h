// Shared helpers of the fuzz targets: a private temporary directory per
// process, file writing, inputs made of several files, and a small complete
// data set that the targets load beside the file they fuzz.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "map/routes.h"
#include "names/nameindex.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace fuzzsupport {

inline std::vector<std::string>& tempDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

inline void removeTempDirs() {
    std::error_code ec;
    for (const std::string& d : tempDirs())
        std::filesystem::remove_all(d, ec);
}

// A fresh directory under /tmp, removed again when the process ends normally.
inline std::string makeTempDir(const char* tag) {
    std::string pattern = std::string("/tmp/zwr-") + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    if (made == nullptr)
        std::abort();
    if (tempDirs().empty())
        std::atexit(removeTempDirs);
    tempDirs().push_back(made);
    return made;
}

inline bool writeFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool writeFile(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// An input that stands for several files holds them one after another,
// separated by this line. Missing parts are empty.
constexpr char partSeparator[] = "\n=====\n";

inline std::vector<std::string> splitParts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> parts;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t sepLength = sizeof partSeparator - 1;
    size_t start = 0;
    while (parts.size() + 1 < count) {
        size_t at = all.find(partSeparator, start);
        if (at == std::string::npos)
            break;
        parts.push_back(all.substr(start, at - start));
        start = at + sepLength;
    }
    parts.push_back(start <= all.size() ? all.substr(start) : std::string());
    while (parts.size() < count)
        parts.emplace_back();
    return parts;
}

// Writes a part of the input as a file; an empty part writes `own` (the small
// data set's own file) instead.
inline bool writePartOr(const std::string& path, const std::string& part, const std::vector<uint8_t>& own) {
    if (part.empty())
        return writeFile(path, own.data(), own.size());
    return writeFile(path, part);
}

// The small data set beside the fuzzed file: twelve nodes, eight of them
// places (marked and plain, with extra names), roads of several classes, one
// of them one-way, and a border around it all.
inline DataSet smallDataSet() {
    DataSet d;
    auto node = [&](uint16_t x, uint16_t y, const char* name, std::vector<std::string> extra = {}) {
        DataSetNode n;
        n.x = x;
        n.y = y;
        n.name = name;
        n.extraNames = std::move(extra);
        d.nodes.push_back(n);
    };
    node(1000, 1000, "Amsterdam");
    node(1400, 900, "*Haarlem", {"Haarlem"});
    node(1800, 1200, "+Zandvoort", {"Zandvoort"});
    node(1200, 1600, "Utrecht", {"Trecht"});
    node(2000, 2000, "");
    node(2400, 1800, "~Knooppunt Oost");
    node(2600, 2600, "+'s-Gravenzande", {"Gravenzande", "s-Gravenzande"});
    node(3000, 2200, "*Zo\x89terwoude", {"Zoeterwoude"});
    node(3200, 3000, "");
    node(3600, 3400, "Den Haag:Centrum", {"'s-Gravenhage"});
    node(900, 3300, "");
    node(3400, 800, "");
    auto road = [&](uint32_t a, uint32_t b, uint8_t c, uint16_t dist, const char* name, bool fw = true,
                    bool bw = true) {
        DataSetRoad r;
        r.a = a;
        r.b = b;
        r.roadClass = c;
        r.distance = dist;
        r.name = name;
        r.forward = fw;
        r.backward = bw;
        d.roads.push_back(r);
    };
    road(0, 1, 1, 180, "A9");
    road(1, 2, 5, 90, "");
    road(0, 3, 1, 400, "A2;E35");
    road(3, 4, 2, 120, "N201");
    road(4, 5, 1, 60, "A12(E30)");
    road(5, 6, 3, 200, "N44", true, false);
    road(6, 7, 4, 150, "N206,N11");
    road(7, 8, 6, 1023, "");
    road(8, 9, 7, 30, "A4");
    road(2, 4, 0, 1, "");
    road(9, 10, 15, 500, "Ring");
    road(10, 11, 9, 0, "");
    road(11, 0, 2, 700, "N200");
    road(5, 9, 1, 330, "A12");
    d.border = {
        {800, 700, 3800, 700}, {3800, 700, 3800, 3600}, {3800, 3600, 800, 3600}, {800, 3600, 800, 700}};
    return d;
}

// A fresh directory holding the small data set, where the planner looks for
// its data files and keeps its leg files; returns the directory.
inline std::string makeSmallDataDir(const char* tag) {
    std::string dir = makeTempDir(tag);
    std::string error;
    if (writeDataSet(dir, smallDataSet(), nullptr, &error) != 0)
        std::abort();
    std::snprintf(dataDirectory, dataPathSize, "%s", dir.c_str());
    std::snprintf(routeDirectory, mapPathSize, "%s", dir.c_str());
    return dir;
}

}  // namespace fuzzsupport

}  // namespace zwr
