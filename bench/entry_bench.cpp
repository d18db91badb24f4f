// The entry field's completion list: from a typed key to the list drawn (the
// first-match look-up, then the list positioned and its ten rows drawn on the
// headless framebuffer), and the cheap paths beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "names/nameindex.h"
#include "network/network.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "rawriters/rawriters.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;

// A few thousand Dutch-looking place names, sorted, made from syllables.
std::vector<std::string> generatedNames() {
    // The three tables hold 53, 9 and 15 syllables, the moduli used below, where r is read as a
    // mixed-radix number so that start, middle, end and suffix each come from separate digits of
    // it.
    static const char* const starts[] = {"Aa", "Ab", "Al", "Am", "As", "Be", "Bo", "Br", "De", "Do", "Ed",
                                         "Ei", "En", "Ge", "Gr", "Ha", "He", "Ho", "Ka", "Ke", "Ko", "La",
                                         "Le", "Li", "Ma", "Mi", "Mo", "Ne", "Ni", "No", "Oo", "Os", "Ou",
                                         "Pa", "Pe", "Ra", "Re", "Ro", "Sc", "Si", "St", "Te", "Ti", "Uit",
                                         "Ut", "Va", "Ve", "Vl", "Wa", "We", "Wi", "Zu", "Zw"};
    static const char* const middles[] = {"del", "ker", "ber", "sel", "ven", "ter", "mon", "lin", "wer"};
    static const char* const ends[] = {"dam",   "dorp", "veen", "hoven", "broek", "wijk", "kerk", "berg",
                                       "horst", "zijl", "hout", "voort", "meer",  "rade", "um"};
    std::set<std::string> names;
    unsigned seed = 12345;
    // A repeated name leaves the set's size unchanged, so the loop runs until 4000 distinct names
    // exist, and the set also keeps them sorted.
    while (names.size() < 4000) {
        seed = seed * 1103515245u + 12345u;
        // The low eight bits are dropped because the low bits of a power-of-two-modulus generator
        // repeat with short periods.
        const unsigned r = seed >> 8;
        // Example: r = 1000 gives starts[1000 % 53 = 46] "Ve", middles[18 % 9 = 0] "del" and
        // ends[2] "veen", so "Vedelveen"; 1000 / 7155 = 0 passes the one-in-five test below, and
        // ends[0] adds " aan de dam".
        std::string name = std::string(starts[r % 53]) + middles[(r / 53) % 9] + ends[(r / 477) % 15];
        if ((r / 7155) % 5 == 0)
            name += " aan de " + std::string(ends[(r / 35775) % 15]);
        names.insert(name);
    }
    // '~' sorts after every letter, so this name ends the sorted list.
    names.insert("~Depot");
    return std::vector<std::string>(names.begin(), names.end());
}

// Shared set-up for the three benchmarks: headless graphics and screen layout, a place-name index
// in a temporary directory (copied or generated), and the typed prefixes; the destructor unloads
// the names and writes the data directory back.
struct EntryBenchData {
    fs::path dir;
    char previousDirectory[dataPathSize];
    std::vector<std::string> prefixes;  // what a user types: 1 to 5 letters of the names
    // True only when set-up reached the end with at least one prefix; otherwise error says why,
    // and each benchmark skips with it.
    bool ok = false;
    std::string error;

    EntryBenchData() {
        // Saved first, so the restore in the destructor is correct even after an early return.
        std::snprintf(previousDirectory, sizeof previousDirectory, "%s", dataDirectory);
        setenv("ZWR_DISPLAY", "headless", 0);
        if (setVideoMode(modeHighestGraphics) == 0) {
            error = "no headless display";
            return;
        }
        // The screen layout is filled from the chosen mode's configuration before any list is
        // drawn.
        VideoConfig config{};
        getVideoConfig(&config);
        fillScreenLayout(config);

        dir = fs::temp_directory_path() / ("zwr-entry-bench-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const fs::path nl = fs::path(__FILE__).parent_path().parent_path() / "data" / "nl";
        std::vector<std::string> names;
        // The bundled names are used only when all three of these files exist; ndxnames.ra is
        // copied only when present.
        if (fs::exists(nl / "ndname.ra") && fs::exists(nl / "ndind.ra") && fs::exists(nl / "zevdata.ra")) {
            for (const char* file : {"ndname.ra", "ndind.ra", "ndxnames.ra", "zevdata.ra"})
                if (fs::exists(nl / file))
                    fs::copy_file(nl / file, dir / file, fs::copy_options::overwrite_existing);
        } else {
            names = generatedNames();
            DataSet data;
            data.settings = defaultSettings();
            for (size_t i = 0; i < names.size(); i++) {
                DataSetNode node;
                // The 4001 generated names give x up to 4000 * 13 = 52000 and y up to 28000, so
                // the casts never wrap.
                node.x = static_cast<uint16_t>(i * 13);
                node.y = static_cast<uint16_t>(i * 7);
                node.name = names[i];
                data.nodes.push_back(node);
            }
            // One road joins each name to the next; the i + 1 test also keeps an empty list from
            // underflowing.
            for (uint32_t i = 0; i + 1 < names.size(); i++)
                data.roads.push_back(DataSetRoad{i, i + 1, 3, 10, ""});
            if (writeDataSet(dir.string(), data, nullptr, &error) != 0)
                return;
        }
        unloadPlaceNames();
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", dir.c_str());
        if (loadPlaceNames() != 0) {
            error = "cannot load the place names";
            return;
        }
        // Prefixes of names spread over the whole list, as typed key by key.
        const int32_t count = placeNameCount();
        // 64 samples with stride 7919 spread over the whole list: with 4001 names, k = 1 gives
        // ordinal 3918 and k = 2 gives 15838 % 4001 = 3835.
        for (int32_t k = 0; k < 64; k++) {
            const char* name =
                placeNameByOrdinal(static_cast<Ordinal>((static_cast<int64_t>(k) * 7919) % count));
            if (name == nullptr)
                continue;
            const std::string text(name);
            // Up to five prefixes per name, fewer for short names, in the order keys would add
            // them.
            for (size_t len = 1; len <= 5 && len <= text.size(); len++)
                prefixes.push_back(text.substr(0, len));
        }
        ok = !prefixes.empty();
        if (!ok)
            error = "no names";
    }
    ~EntryBenchData() {
        unloadPlaceNames();
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", previousDirectory);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built once at first use, shared by every benchmark here, and destroyed at program exit.
EntryBenchData& benchData() {
    static EntryBenchData data;
    return data;
}

// A typed key whose text has a new first match: the look-up and the whole
// list drawn (what completionStep does before it waits for the next key).
void BM_EntryKeyToListDrawn(benchmark::State& state) {
    EntryBenchData& data = benchData();
    if (!data.ok) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    listOpen = false;
    size_t next = 0;
    for (auto _ : state) {
        const std::string& text = data.prefixes[next];
        next = (next + 1) % data.prefixes.size();
        // -1 means no name starts with the text; that iteration draws nothing.
        listCursor = placeOrdinalOfText(text.c_str());
        if (listCursor == -1)
            continue;
        lastListedOrdinal = listCursor;
        openList();
        // Row 9 is the tenth and last row, so reading it keeps the filled list observed.
        benchmark::DoNotOptimize(listRows[9]);
    }
    closeList();
    lastListedOrdinal = -1;
    state.SetLabel(std::to_string(placeNameCount()) + " names");
}
BENCHMARK(BM_EntryKeyToListDrawn)->Unit(benchmark::kMicrosecond);

// A typed key within the same first match: the look-up only.
void BM_EntryKeySameFirstMatch(benchmark::State& state) {
    EntryBenchData& data = benchData();
    if (!data.ok) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(placeOrdinalOfText(data.prefixes[next].c_str()));
        next = (next + 1) % data.prefixes.size();
    }
}
BENCHMARK(BM_EntryKeySameFirstMatch)->Unit(benchmark::kMicrosecond);

// Cursor down on the last row: the list moves by one name (scroll and two rows).
void BM_EntryScrollByOne(benchmark::State& state) {
    EntryBenchData& data = benchData();
    if (!data.ok) {
        state.SkipWithError(data.error.c_str());
        return;
    }
    // The list opens at ordinal 0 with the selection on its last row, so each scroll moves it by
    // exactly one name.
    listOpen = false;
    listCursor = 0;
    openList();
    selectedRow = 9;
    for (auto _ : state) {
        // Once the last row shows the final ordinal, the list can scroll no further, so it is
        // reopened at the top outside the timed part.
        if (listRows[9] == lastOrdinal) {
            state.PauseTiming();
            listCursor = 0;
            openList();
            selectedRow = 9;
            state.ResumeTiming();
        }
        scrollListForward();
    }
    closeList();
}
BENCHMARK(BM_EntryScrollByOne)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace zwr
