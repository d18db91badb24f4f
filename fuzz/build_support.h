// The end of the builder fuzz targets: a build that fails must say why; a
// data set that was built is written into a fresh directory and must then load
// in the planner and give routes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"
#include "zwr-build/build.h"

namespace zwr {

namespace fuzzsupport {

// Builds from the options; a build that fails must say why. A built data set
// is written below baseDir and loaded.
inline void buildWriteAndLoad(const std::string& baseDir, const build::BuildOptions& options) {
    build::BuildResult built;
    std::string buildError;
    if (build::buildDataSet(options, &built, &buildError) != 0) {
        if (buildError.empty())
            std::abort();
        return;
    }
    const std::string out = baseDir + "/out";
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    std::string error;
    WrittenNetwork written;
    if (build::writeDataDirectory(out, built.data, &written, &error) != 0) {
        if (error.empty())
            std::abort();
        return;
    }
    std::snprintf(dataDirectory, dataPathSize, "%s", out.c_str());
    if (loadNetworkData(31) == -1)
        std::abort();
    const uint16_t n = network.nodeCount;
    if (n != built.data.nodes.size())
        std::abort();
    if (n > 0) {
        if (findRoute(0, static_cast<NodeId>(n - 1)) == 0)
            routeTotals(0, nullptr, nullptr);
        for (uint32_t i = 0; i < n && i < 50; ++i)
            placeNameOfNode(static_cast<NodeId>(i));
    }
    loadNetworkData(0);
    std::filesystem::remove_all(out, ec);
}

}  // namespace fuzzsupport

}  // namespace zwr
