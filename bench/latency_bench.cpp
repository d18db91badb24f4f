// Interaction latency on the bundled data set (data/nl), headless: what the
// user waits for after a key.
//
//   Latency_KeyToListDrawn/*      a typed key: the first-match look-up (with the
//                                 case-folded retry) and, when the first match
//                                 moved, the completion list drawn (goal 2 ms)
//   Latency_EnterOnDestination/*  Enter on the destination: search, description
//                                 table and panel rows, leg file, map fitted and
//                                 drawn with the route, border, status line
//                                 (goal 16 ms)
//   Latency_FullMapRedraw/*       the map of a shown trip drawn again with its
//                                 border (goal 5 ms)
//   Latency_Tab                   Tab: the description rebuilt in the next mode
//   Latency_StartUpToFirstScreen  start-up with the data load, up to the first
//                                 screen (the key that the start-up waits for
//                                 comes at once from a key script)
//   Latency_DataLoadVsRawRead     loading all data against read() of the files
//                                 the load reads (goal: ratio at most 3)
//
// Every benchmark sets up the planner's state itself (the real start-up on a
// copy of data/nl in a temporary directory) and takes it down again, so the
// other benchmarks of the binary find the program-wide state as they left it.
// Times are taken with a steady clock around the measured work only
// (UseManualTime).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "description/description.h"
#include "map/border.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "network/search.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "platform/keyscript.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "shell/mainloop.h"
#include "shell/startup.h"

namespace zwr {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A temporary directory holding a copy of the bundled .ra files (data/) and
// the one-key script that answers the start-up's "press a key" (keys.txt).
struct BundledCopy {
    fs::path root;
    fs::path data;
    fs::path keys;
    bool ok = false;

    BundledCopy() {
        const fs::path source = ZWR_NL_DATA_DIR;
        if (!fs::exists(source / "zevdata.ra"))
            return;
        std::string pattern = (fs::temp_directory_path() / "zwr-latency-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        root = pattern;
        data = root / "data";
        keys = root / "keys.txt";
        fs::create_directories(data);
        for (const auto& e : fs::directory_iterator(source))
            if (e.path().extension() == ".ra")
                fs::copy_file(e.path(), data / e.path().filename());
        std::ofstream(keys) << "x";
        ok = true;
    }
    ~BundledCopy() {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
};

BundledCopy& bundled() {
    static BundledCopy copy;
    return copy;
}

// Undoes a start-up as the normal end does (route released, description table
// freed, map shut down, all data unloaded, video mode restored).
void takeDown() {
    if (trip.routeShown) {
        releaseRoute(0);
        trip.routeShown = 0;
    }
    cleanUp(exitNormal);
}

// Runs the real start-up in the data copy: the first screen stands afterwards.
void startUpOnCopy() {
    keyboardResetScript();
    startUp();
}

// The planner's state for one benchmark: the start-up done in the data copy,
// and everything put back at the end (data unloaded, previous directory and
// data path, the key script forgotten).
class Session {
public:
    explicit Session(bool startNow = true) {
        setenv("ZWR_DISPLAY", "headless", 0);
        BundledCopy& copy = bundled();
        if (!copy.ok)
            return;
        previousDirectory_ = fs::current_path();
        std::snprintf(previousDataDirectory_, sizeof previousDataDirectory_, "%s", dataDirectory);
        for (int16_t s = 0; s < routeSlotCount; ++s)
            releaseRoute(s);
        loadNetworkData(0);  // whatever an earlier benchmark left loaded
        fs::current_path(copy.data);
        std::snprintf(dataDirectory, sizeof dataDirectory, ".");
        setenv("ZWR_KEYS", copy.keys.c_str(), 1);
        trip = Trip{noNode, noNode, noNode, "", "", 0, 2, 0, 0, 0};
        if (startNow) {
            startUpOnCopy();
            started_ = true;
        }
        ok_ = true;
    }
    ~Session() {
        if (!ok_)
            return;
        if (started_)
            takeDown();
        unsetenv("ZWR_KEYS");
        keyboardResetScript();
        fs::current_path(previousDirectory_);
        std::snprintf(dataDirectory, sizeof dataDirectory, "%s", previousDataDirectory_);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool started_ = false;
    fs::path previousDirectory_;
    char previousDataDirectory_[dataPathSize];
};

// ---------------------------------------------------------------------------
// Key -> completion list drawn
// ---------------------------------------------------------------------------

// What completionStep does for a buffer before it waits for the next key:
// first letter upper case, the first-match look-up, the retry with the last
// letter's case folded, and the list positioned and drawn when the first
// match moved. Returns false when the text matches no name (the key is refused).
bool keyToList(char* buffer) {
    if (buffer[0] >= 'a' && buffer[0] <= 'z')
        buffer[0] = static_cast<char>(buffer[0] - 32);
    if (buffer[0] != '\0') {
        listCursor = placeOrdinalOfText(buffer);
        if (listCursor == -1) {
            const size_t last = std::strlen(buffer) - 1;
            char& c = buffer[last];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
            else if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
            listCursor = placeOrdinalOfText(buffer);
            if (listCursor == -1)
                return false;
        }
    }
    if (listCursor != lastListedOrdinal) {
        lastListedOrdinal = listCursor;
        openList();
    }
    return true;
}

enum class Typed { listNames, plainNames, refused };

// Texts as typed key by key: the first one to five characters of names from
// the compressed list (what the list offers), of the extra names (the plain
// names of marked places, found after the compressed list), or texts that no
// name begins with (each key is refused after two look-ups).
std::vector<std::string> typedTexts(Typed kind) {
    std::vector<std::string> texts;
    if (kind == Typed::refused) {
        for (const char* t : {"Qq", "Xz", "Zzq", "Yy", "Qx", "Jjj"})
            texts.push_back(t);
        return texts;
    }
    const int32_t total = placeNameCount();
    int32_t extra = 0;
    while (placeNameByOrdinal(total + extra) != nullptr)
        ++extra;
    const int32_t base = kind == Typed::listNames ? 0 : total;
    const int32_t count = kind == Typed::listNames ? total : extra;
    if (count <= 0)
        return texts;
    for (int32_t k = 0; k < 64; ++k) {
        const char* name =
            placeNameByOrdinal(base + static_cast<int32_t>((static_cast<int64_t>(k) * 7919) % count));
        if (name == nullptr)
            continue;
        const std::string text(name);
        for (size_t length = 1; length <= 5 && length <= text.size(); ++length)
            texts.push_back(text.substr(0, length));
    }
    return texts;
}

void keyToListDrawn(benchmark::State& state, Typed kind) {
    Session session;
    if (!session.ok()) {
        state.SkipWithError("no data/nl");
        return;
    }
    const std::vector<std::string> texts = typedTexts(kind);
    if (texts.empty()) {
        state.SkipWithError("no names");
        return;
    }
    clearDescriptionArea();
    lastListedOrdinal = -1;
    size_t next = 0;
    long refused = 0;
    for (auto _ : state) {
        char buffer[editBufferSize];
        std::snprintf(buffer, sizeof buffer, "%s", texts[next].c_str());
        next = (next + 1) % texts.size();
        const auto start = Clock::now();
        if (!keyToList(buffer))
            ++refused;
        state.SetIterationTime(secondsSince(start));
    }
    closeList();
    lastListedOrdinal = -1;
    state.counters["refused"] =
        benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}

void Latency_KeyToListDrawn_ListNames(benchmark::State& state) {
    keyToListDrawn(state, Typed::listNames);
}
void Latency_KeyToListDrawn_PlainNames(benchmark::State& state) {
    keyToListDrawn(state, Typed::plainNames);
}
void Latency_KeyToListDrawn_Refused(benchmark::State& state) {
    keyToListDrawn(state, Typed::refused);
}
BENCHMARK(Latency_KeyToListDrawn_ListNames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Latency_KeyToListDrawn_PlainNames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Latency_KeyToListDrawn_Refused)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Trips
// ---------------------------------------------------------------------------

struct TripPlaces {
    NodeId node;
    std::string text;
};

// Places of the compressed list spread over the country, as the entry field
// hands them over (the accepted text and its node).
std::vector<TripPlaces> tripPlaces() {
    std::vector<TripPlaces> places;
    const int32_t total = placeNameCount();
    std::mt19937 rng(42);
    while (total > 0 && places.size() < 128) {
        const char* name = placeNameByOrdinal(static_cast<Ordinal>(rng() % static_cast<uint32_t>(total)));
        if (name == nullptr || name[0] == '~' || std::strlen(name) >= entryResultSize)
            continue;
        const NodeId node = nodeOfPlaceText(name);
        if (node == noNode)
            continue;
        places.push_back({node, name});
    }
    return places;
}

// A new departure accepted while a trip is shown: the field, the description
// and totals cleared, the route released and the empty map drawn (enterTrip
// before the destination field).
void acceptDeparture(const TripPlaces& from) {
    const ScreenLayout& s = screenLayout;
    std::snprintf(trip.fromText, sizeof trip.fromText, "%s", from.text.c_str());
    printAt(8, 1, s.panelAttr, "%-29.29s", trip.fromText);
    trip.fromNode = nodeOfPlaceText(trip.fromText);
    discardShownRoute();
}

// Enter on an accepted destination: everything enterTrip does from there
// until the key loop waits again.
void acceptDestination(const TripPlaces& to) {
    const ScreenLayout& s = screenLayout;
    std::snprintf(trip.toText, sizeof trip.toText, "%s", to.text.c_str());
    printAt(8, 2, s.panelAttr, "%-29.29s", trip.toText);
    trip.toNode = nodeOfPlaceText(trip.toText);
    showTrip(trip.descriptionMode);
}

// The pair of the sampled places whose route is the longest (or the
// shortest between two different places).
std::pair<size_t, size_t> extremePair(const std::vector<TripPlaces>& places, bool longest) {
    std::pair<size_t, size_t> best{0, 1};
    uint32_t bestDistance = longest ? 0 : UINT32_MAX;
    for (size_t j = 0; j < places.size(); ++j) {
        for (size_t i = 0; i < places.size(); ++i) {
            if (places[i].node == places[j].node || findRoute(places[i].node, places[j].node) != 0)
                continue;
            uint16_t distance = 0;
            routeTotals(places[i].node, nullptr, &distance);
            if (longest ? distance > bestDistance : (distance > 0 && distance < bestDistance)) {
                bestDistance = distance;
                best = {i, j};
            }
        }
    }
    return best;
}

void enterOnDestination(benchmark::State& state, bool longest) {
    Session session;
    if (!session.ok()) {
        state.SkipWithError("no data/nl");
        return;
    }
    const std::vector<TripPlaces> places = tripPlaces();
    if (places.size() < 2) {
        state.SkipWithError("no places");
        return;
    }
    std::pair<size_t, size_t> far{0, 1};
    if (longest)
        far = extremePair(places, true);
    size_t next = 0;
    long rows = 0;
    for (auto _ : state) {
        // A new pair each time, with a new destination: the search starts a
        // new tree (the longest trip alternates its direction for the same reason).
        size_t a, b;
        if (longest) {
            a = next % 2 ? far.second : far.first;
            b = next % 2 ? far.first : far.second;
        } else {
            a = (next * 7 + 3) % places.size();
            b = next % places.size();
            if (places[a].node == places[b].node)
                a = (a + 1) % places.size();
        }
        ++next;
        acceptDeparture(places[a]);
        const auto start = Clock::now();
        acceptDestination(places[b]);
        state.SetIterationTime(secondsSince(start));
        rows += trip.rowCount;
    }
    state.counters["rows"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    state.counters["nodes"] = network.nodeCount;
}

void Latency_EnterOnDestination_RandomTrips(benchmark::State& state) {
    enterOnDestination(state, false);
}
void Latency_EnterOnDestination_LongestTrip(benchmark::State& state) {
    enterOnDestination(state, true);
}
BENCHMARK(Latency_EnterOnDestination_RandomTrips)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Latency_EnterOnDestination_LongestTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

// A trip shown on the screen, the longest or the shortest of the sampled
// ones, for the redraws below. False when there are no places.
bool showTrip(Session& session, bool longest) {
    if (!session.ok())
        return false;
    const std::vector<TripPlaces> places = tripPlaces();
    if (places.size() < 2)
        return false;
    const std::pair<size_t, size_t> pair = extremePair(places, longest);
    acceptDeparture(places[pair.first]);
    acceptDestination(places[pair.second]);
    return true;
}

// The whole map of a shown trip again: window fitted to the leg file, the
// visible road classes, the route and its labels, and the border on top.
// The longest trip shows the whole country at the coarsest detail, the
// shortest a small window with every road class.
void fullMapRedraw(benchmark::State& state, bool longest) {
    Session session;
    if (!showTrip(session, longest)) {
        state.SkipWithError("no data/nl");
        return;
    }
    const ScreenLayout& s = screenLayout;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawMap(s.mapLeft, s.mapTop, s.mapRight, s.mapBottom);
        drawBorder();
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["detailLevel"] = mapView.detailLevel;
    state.counters["rows"] = trip.rowCount;
}

void Latency_FullMapRedraw_LongestTrip(benchmark::State& state) {
    fullMapRedraw(state, true);
}
void Latency_FullMapRedraw_ShortestTrip(benchmark::State& state) {
    fullMapRedraw(state, false);
}
BENCHMARK(Latency_FullMapRedraw_LongestTrip)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Latency_FullMapRedraw_ShortestTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

// Tab on a shown trip: the description area cleared and the description built
// and drawn in the next mode (the search tree toward the destination is reused).
void Latency_Tab(benchmark::State& state) {
    Session session;
    if (!showTrip(session, true)) {
        state.SkipWithError("no data/nl");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        clearDescriptionArea();
        trip.descriptionMode = static_cast<int16_t>((trip.descriptionMode + 1) % 3);
        recomputeDescription(trip.fromNode, trip.toNode, trip.descriptionMode);
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["rows"] = trip.rowCount;
}
BENCHMARK(Latency_Tab)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

// From the start of startUp until the first screen stands: graphics mode,
// title bar, intro page, all data loaded, the key, the working screen with
// the empty map and border, the panel lines and the status line.
void Latency_StartUpToFirstScreen(benchmark::State& state) {
    Session session(false);
    if (!session.ok()) {
        state.SkipWithError("no data/nl");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        startUpOnCopy();
        state.SetIterationTime(secondsSince(start));
        takeDown();
    }
}
BENCHMARK(Latency_StartUpToFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

// The files that loading all data reads.
const char* const loadedFiles[] = {"zevdata.ra", "unicorn.ra", "params.ra", "minmax.ra",
                                   "ndind.ra",   "ndname.ra",  "rdind.ra",  "rdname.ra"};

// read() of each file whole into memory: open, read until the end, close.
size_t rawRead(std::vector<char>* buffer) {
    size_t total = 0;
    for (const char* name : loadedFiles) {
        const int fd = open(name, O_RDONLY);
        if (fd < 0)
            continue;
        ssize_t n;
        while ((n = read(fd, buffer->data() + total, buffer->size() - total)) > 0)
            total += static_cast<size_t>(n);
        close(fd);
    }
    return total;
}

// Loading all data (loadNetworkData(31), the start-up's step 7) against a
// raw read of the same files. The iteration time is the load; "ratio" is the
// load time over the raw read time, both summed over all iterations.
void Latency_DataLoadVsRawRead(benchmark::State& state) {
    Session session(false);
    if (!session.ok()) {
        state.SkipWithError("no data/nl");
        return;
    }
    size_t bytes = 0;
    for (const char* name : loadedFiles)
        bytes += fs::file_size(name);
    std::vector<char> buffer(bytes + 4096);
    double rawSeconds = 0, loadSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(rawRead(&buffer));
        rawSeconds += secondsSince(start);
        start = Clock::now();
        const int16_t loaded = loadNetworkData(31);
        const double load = secondsSince(start);
        loadSeconds += load;
        state.SetIterationTime(load);
        if (loaded == -1) {
            state.SkipWithError("the data does not load");
            break;
        }
        loadNetworkData(0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["raw_us"] = n > 0 ? 1e6 * rawSeconds / n : 0;
    state.counters["load_us"] = n > 0 ? 1e6 * loadSeconds / n : 0;
    state.counters["ratio"] = rawSeconds > 0 ? loadSeconds / rawSeconds : 0;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(Latency_DataLoadVsRawRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace zwr
