// Map drawing: a full redraw of the network at the coarsest and a detailed
// level, and fitting the window to a long leg file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "format/byteorder.h"
#include "map/mapdraw.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "rawriters/rawriters.h"
#include "screen/graphics.h"

namespace zwr {

namespace {

// A data directory loaded for the benchmarks: the bundled network (data/nl/)
// or a grid of 65 535 nodes (255 x 257) over the whole coordinate range with
// roads to the right and upward neighbours in every class. One is loaded at a
// time; switching unloads the other.
struct MapBenchData {
    std::filesystem::path dir;
    std::filesystem::path previous;
    char previousDataDirectory[dataPathSize];
    bool ok = false;

    // The data are copied or generated into a temporary directory for their kind, made the current
    // directory and loaded whole; ok is set only when every step succeeds, and the destructor runs
    // either way.
    explicit MapBenchData(bool bundled) {
        previous = std::filesystem::current_path();
        std::snprintf(previousDataDirectory, sizeof previousDataDirectory, "%s", dataDirectory);
        setenv("ZWR_DISPLAY", "headless", 0);
        // The process id and the kind suffix give the bundled copy and the grid separate
        // directories.
        dir = std::filesystem::temp_directory_path() /
              ("zwr-map-bench-" + std::to_string(getpid()) + (bundled ? "-nl" : "-grid"));
        std::filesystem::create_directories(dir);
        if (bundled) {
            std::filesystem::path nl =
                std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "nl";
            if (!std::filesystem::exists(nl / "zevdata.ra"))
                return;
            for (const auto& entry : std::filesystem::directory_iterator(nl))
                if (entry.path().extension() == ".ra")
                    std::filesystem::copy_file(entry.path(), dir / entry.path().filename(),
                                               std::filesystem::copy_options::overwrite_existing);
        } else {
            DataSet data;
            data.settings = defaultSettings();
            const int columns = 255, rows = 257;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    DataSetNode n;
                    // Each row is shifted right by (r * 37) % 97, less than the 256 column
                    // spacing; the last column, c = 254, reaches at most 65024 + 96 = 65120, and y
                    // reaches 256 * 255 = 65280.
                    n.x = static_cast<uint16_t>(c * 256 + (r * 37) % 97);
                    n.y = static_cast<uint16_t>(r * 255);
                    // Every 50th node is named, 1311 in all, from "Plaats 0" to "Plaats 65500".
                    if ((r * columns + c) % 50 == 0)
                        n.name = "Plaats " + std::to_string(r * columns + c);
                    data.nodes.push_back(n);
                }
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    uint32_t a = static_cast<uint32_t>(r * columns + c);
                    // Classes cycle through 1 to 15: r = 0, c = 0 gives 1, and r = 1, c = 2 gives
                    // (7 + 6) % 15 + 1 = 14.
                    uint8_t cls = static_cast<uint8_t>((r * 7 + c * 3) % 15 + 1);
                    // The bounds tests drop links past the last column and the last row: 254 * 257
                    // horizontal plus 255 * 256 vertical roads.
                    if (c + 1 < columns)
                        data.roads.push_back({a, a + 1, cls, 20, "", true, true});
                    if (r + 1 < rows)
                        data.roads.push_back({a, a + columns, cls, 20, "", true, true});
                }
            // Each border segment starts where the one before it ended.
            for (int i = 0; i < 200; ++i)
                data.border.push_back({static_cast<int16_t>(i * 300), static_cast<int16_t>(1000 + i * 100),
                                       static_cast<int16_t>(i * 300 + 300),
                                       static_cast<int16_t>(1100 + i * 100)});
            std::string error;
            if (writeDataSet(dir.string(), data, nullptr, &error) != 0)
                return;
        }
        std::filesystem::current_path(dir);
        // The data are read from the current directory, whatever data path or
        // loaded parts an earlier benchmark of the binary left behind.
        std::snprintf(dataDirectory, sizeof dataDirectory, ".");
        // An argument of 0 drops whatever an earlier benchmark left loaded; 31 then loads all the
        // data.
        loadNetworkData(0);
        if (setVideoMode(modeHighestGraphics) == 0)
            return;
        if (loadNetworkData(31) == -1)
            return;
        ok = true;
    }
    // Routes are released and the data unloaded before the working directory is restored, and that
    // directory is left before it is removed.
    ~MapBenchData() {
        for (int16_t s = 0; s < routeSlotCount; ++s)
            releaseRoute(s);
        loadNetworkData(0);
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", previousDataDirectory);
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// At most one data set is alive at a time; currentBundled records which kind it is.
std::unique_ptr<MapBenchData> current;
bool currentBundled = false;

// The old set is reset before the new one is built, so its destructor puts back the directory and
// data path before the new constructor saves them; building first would save the old temporary
// directory as the one to restore.
MapBenchData& benchData(bool bundled) {
    if (!current || currentBundled != bundled) {
        current.reset();
        current = std::make_unique<MapBenchData>(bundled);
        currentBundled = bundled;
    }
    return *current;
}

// Defined after current in this file, so at exit it is destroyed before current and takes the data
// set down explicitly.
struct ReleaseAtExit {
    ~ReleaseAtExit() { current.reset(); }
} releaseAtExit;

// The map fractions of a 640 x 480 screen with 30 text rows.
constexpr double mapLeft = (640 * 0.5 + 1.0) / 640, mapTop = (1.0 / 30 * 480) / 480, mapRight = 1.0,
                 mapBottom = ((30 - 1.0) / 30 * 480 + 1.0) / 480;

// Prepares the view for the map fractions, fixes the detail level and times only drawMapContents;
// a failed data set or view skips with an error.
void redraw(benchmark::State& state, bool bundled, int level) {
    MapBenchData& data = benchData(bundled);
    if (!data.ok) {
        state.SkipWithError(bundled ? "no data/nl" : "no map data");
        return;
    }
    if (prepareMapView(mapLeft, mapTop, mapRight, mapBottom) != 0) {
        state.SkipWithError("prepareMapView failed");
        return;
    }
    // The level is written after the view is prepared, so every iteration draws at the requested
    // one.
    mapView.detailLevel = static_cast<uint8_t>(level);
    for (auto _ : state)
        drawMapContents();
    state.counters["nodes"] = network.nodeCount;
    state.counters["links"] = network.linkCount;
    state.SetLabel(bundled ? "data/nl" : "65535-node grid");
}

void BM_DrawMapContentsBundledLevel0(benchmark::State& state) {
    redraw(state, true, 0);
}
void BM_DrawMapContentsBundledLevel4(benchmark::State& state) {
    redraw(state, true, 4);
}
void BM_DrawMapContentsGridLevel0(benchmark::State& state) {
    redraw(state, false, 0);
}
void BM_DrawMapContentsGridLevel4(benchmark::State& state) {
    redraw(state, false, 4);
}
BENCHMARK(BM_DrawMapContentsBundledLevel0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapContentsBundledLevel4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapContentsGridLevel0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawMapContentsGridLevel4)->Unit(benchmark::kMillisecond);

void BM_FitWorldWindow2000NodeLeg(benchmark::State& state) {
    MapBenchData& data = benchData(false);
    if (!data.ok) {
        state.SkipWithError("no map data");
        return;
    }
    // Slot 1 is emptied before its leg file is rewritten.
    releaseRoute(1);
    // A leg file of 2 000 nodes spread over the network, in slot 1.
    {
        // trunc drops any longer earlier contents, and the block closes the file before the window
        // is fitted.
        std::ofstream out("maprte01.00", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 2000; ++i) {
            // Ids step by 31 (0, 31, 62, up to 1999 * 31 = 61969), so on the grid all 2000 are
            // distinct and none wrap.
            uint16_t n = static_cast<uint16_t>((i * 31u) % network.nodeCount);
            char bytes[2];
            // putU16 stores each id in the byte order of the data format.
            byteorder::putU16(bytes, n);
            out.write(bytes, 2);
        }
    }
    // A stop list of nodes 0 and 1, ended by noNode, handed to slot 1 with the values 14 and 10.
    NodeId* stops = static_cast<NodeId*>(std::malloc(3 * sizeof(NodeId)));
    stops[0] = 0;
    stops[1] = 1;
    stops[2] = noNode;
    routeSlots[1] = {stops, 14, 10};
    if (prepareMapView(mapLeft, mapTop, mapRight, mapBottom) != 0) {
        state.SkipWithError("prepareMapView failed");
        return;
    }
    for (auto _ : state) {
        fitWorldWindow();
        // Reading the first window coordinate keeps the fit's result observed.
        benchmark::DoNotOptimize(mapView.window[0]);
    }
    releaseRoute(1);
}
BENCHMARK(BM_FitWorldWindow2000NodeLeg)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace zwr
