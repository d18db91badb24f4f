// Place-name look-ups of the entry field on the compressed list, against the
// same look-ups on an in-memory sorted vector with std::lower_bound:
// - placeOrdinalOfText for every prefix of every name of a generated list of
//   3000 Dutch-looking place names (what typing a name asks for);
// - the ten ascending placeNameByOrdinal calls of one completion-list fill;
// - both together, as for one typed character.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "format/byteorder.h"
#include "names/nameindex.h"
#include "names/namelist.h"
#include "network/network.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

struct PlaceData {
    std::filesystem::path dir;
    std::vector<std::string> names;
    std::vector<std::string> keys;  // every prefix of every name, in typing order
};

const PlaceData& placeData() {
    static PlaceData data = [] {
        PlaceData d;
        d.names = generatedPlaceNames(3000);
        d.dir = std::filesystem::temp_directory_path() / ("zwr-names-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d.dir);
        std::string error;
        writeNameListFile((d.dir / "ndname.ra").string(), d.names, {}, &error);
        std::vector<int32_t> ordinalOfNode(d.names.size());
        std::vector<uint16_t> nodeOfOrdinal(d.names.size());
        for (size_t i = 0; i < d.names.size(); ++i) {
            ordinalOfNode[i] = static_cast<int32_t>(i);
            nodeOfOrdinal[i] = static_cast<uint16_t>(i);
        }
        writePlaceIndexFile((d.dir / "ndind.ra").string(), ordinalOfNode, nodeOfOrdinal, &error);
        std::string zevdata(6, '\0');
        byteorder::putU16(zevdata.data(), static_cast<uint16_t>(d.names.size()));
        std::FILE* file = std::fopen((d.dir / "zevdata.ra").string().c_str(), "wb");
        std::fwrite(zevdata.data(), 1, zevdata.size(), file);
        std::fclose(file);
        for (const std::string& name : d.names) {
            for (size_t length = 1; length <= name.size(); ++length) {
                d.keys.push_back(name.substr(0, length));
            }
        }
        static std::string removeAtExit;
        removeAtExit = d.dir.string();
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return d;
    }();
    return data;
}

// Loads the place names of the generated list; false when that failed.
bool loadGeneratedPlaces(benchmark::State& state) {
    const PlaceData& data = placeData();
    unloadPlaceNames();
    std::snprintf(dataDirectory, sizeof dataDirectory, "%s", data.dir.string().c_str());
    if (loadPlaceNames() != 0) {
        state.SkipWithError("place names not loaded");
        return false;
    }
    return true;
}

void finishPlaces() {
    unloadPlaceNames();
    std::snprintf(dataDirectory, sizeof dataDirectory, ".");
}

void BM_PlaceOrdinalOfText_NameList(benchmark::State& state) {
    const PlaceData& data = placeData();
    if (!loadGeneratedPlaces(state))
        return;
    for (auto _ : state) {
        for (const std::string& key : data.keys)
            benchmark::DoNotOptimize(placeOrdinalOfText(key.c_str()));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.keys.size()));
    state.counters["blockReads/key"] =
        benchmark::Counter(static_cast<double>(placeNames->blockReads) /
                           static_cast<double>(state.iterations() * data.keys.size()));
    finishPlaces();
}
BENCHMARK(BM_PlaceOrdinalOfText_NameList)->Unit(benchmark::kMillisecond);

void BM_PlaceOrdinalOfText_SortedVector(benchmark::State& state) {
    const PlaceData& data = placeData();
    for (auto _ : state) {
        for (const std::string& key : data.keys) {
            auto it = std::lower_bound(data.names.begin(), data.names.end(), key);
            int32_t ordinal = -1;
            if (it != data.names.end() && it->compare(0, key.size(), key) == 0) {
                ordinal = static_cast<int32_t>(it - data.names.begin());
            }
            benchmark::DoNotOptimize(ordinal);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.keys.size()));
}
BENCHMARK(BM_PlaceOrdinalOfText_SortedVector)->Unit(benchmark::kMillisecond);

// One completion-list fill: ten ascending rows. The fills page through the
// whole list (ordinals 0-9, 10-19, ...), so each fill goes on from where the
// previous one stopped, as when the user pages down.
void BM_CompletionFill_NameList(benchmark::State& state) {
    const PlaceData& data = placeData();
    if (!loadGeneratedPlaces(state))
        return;
    int32_t count = static_cast<int32_t>(data.names.size());
    int32_t first = 0;
    for (auto _ : state) {
        for (int32_t row = 0; row < 10; ++row)
            benchmark::DoNotOptimize(placeNameByOrdinal(first + row));
        first = first + 10 < count ? first + 10 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    finishPlaces();
}
BENCHMARK(BM_CompletionFill_NameList);

void BM_CompletionFill_SortedVector(benchmark::State& state) {
    const PlaceData& data = placeData();
    int32_t count = static_cast<int32_t>(data.names.size());
    int32_t first = 0;
    for (auto _ : state) {
        for (int32_t row = 0; row < 10; ++row) {
            int32_t j = first + row;
            benchmark::DoNotOptimize(j < count ? data.names[j].c_str() : nullptr);
        }
        first = first + 10 < count ? first + 10 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompletionFill_SortedVector);

// What one typed character costs the entry field: the find of the text, then
// the fill of the ten rows from the ordinal found.
void BM_KeystrokeFindAndFill_NameList(benchmark::State& state) {
    const PlaceData& data = placeData();
    if (!loadGeneratedPlaces(state))
        return;
    size_t next = 0;
    for (auto _ : state) {
        int32_t first = placeOrdinalOfText(data.keys[next].c_str());
        next = (next + 1) % data.keys.size();
        for (int32_t row = 0; row < 10; ++row)
            benchmark::DoNotOptimize(placeNameByOrdinal(first + row));
    }
    state.SetItemsProcessed(state.iterations());
    finishPlaces();
}
BENCHMARK(BM_KeystrokeFindAndFill_NameList);

void BM_KeystrokeFindAndFill_SortedVector(benchmark::State& state) {
    const PlaceData& data = placeData();
    int32_t count = static_cast<int32_t>(data.names.size());
    size_t next = 0;
    for (auto _ : state) {
        const std::string& key = data.keys[next];
        next = (next + 1) % data.keys.size();
        auto it = std::lower_bound(data.names.begin(), data.names.end(), key);
        int32_t first = -1;
        if (it != data.names.end() && it->compare(0, key.size(), key) == 0) {
            first = static_cast<int32_t>(it - data.names.begin());
        }
        for (int32_t row = 0; row < 10; ++row) {
            int32_t j = first + row;
            benchmark::DoNotOptimize(j >= 0 && j < count ? data.names[j].c_str() : nullptr);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeystrokeFindAndFill_SortedVector);

}  // namespace

}  // namespace zwr
