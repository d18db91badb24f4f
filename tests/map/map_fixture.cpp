/*
 * Builds a throwaway data directory for the map tests. makeTempDir gives a unique path; LoadedData
 * writes the described network there, enters it, points the route directory at it and loads the
 * network, and its destructor undoes these steps. ok_ becomes true only when every step succeeds.
 * On failure error_ tells why; the current directory has been changed only if the write succeeded.
 * node, road and mapFractions build inputs for the tests, and readLeg decodes a leg file for
 * comparison.
 */
#include "format/byteorder.h"
#include "map_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "map/routes.h"
#include "network/network.h"

namespace zwr {

namespace maptest {

std::filesystem::path makeTempDir(const std::string& tag) {
    // The counter, process id and clock stamp together keep names distinct within one run and
    // across test processes running in parallel.
    static std::atomic<int> counter{0};
#ifdef ZWR_TEST_TMP
    std::filesystem::path root = ZWR_TEST_TMP;
#else
    std::filesystem::path root = std::filesystem::temp_directory_path();
#endif
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path dir = root / ("map-" + tag + "-" + std::to_string(getpid()) + "-" +
                                        std::to_string(counter++) + "-" + std::to_string(stamp));
    std::filesystem::create_directories(dir);
    return dir;
}

LoadedData::LoadedData(const DataSet& data, const std::string& tag) {
    dir_ = makeTempDir(tag);
    previous_ = std::filesystem::current_path();
    if (writeDataSet(dir_.string(), data, &written_, &error_) != 0)
        return;
    std::filesystem::current_path(dir_);
    // The leg files go to the test's directory, where the tests read them.
    std::snprintf(routeDirectory, mapPathSize, ".");
    if (loadNetworkData(31) == -1) {
        error_ = "loadNetworkData(31) failed";
        return;
    }
    ok_ = true;
}

LoadedData::~LoadedData() {
    // Slots are released while the data is still loaded and the directory is still current,
    // because routeDirectory is the relative ".".
    for (int16_t slot = 0; slot < routeSlotCount; ++slot)
        releaseRoute(slot);
    loadNetworkData(0);
    routeDirectory[0] = '\0';
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // Setting ZWR_KEEP_TEST_TMP keeps the files for inspection. Removal errors go into an
    // error_code, so the destructor does not throw on them.
    if (std::getenv("ZWR_KEEP_TEST_TMP") == nullptr)
        std::filesystem::remove_all(dir_, ignored);
}

DataSetNode node(uint16_t x, uint16_t y, const std::string& name) {
    DataSetNode n;
    n.x = x;
    n.y = y;
    n.name = name;
    return n;
}

DataSetRoad road(uint32_t a, uint32_t b, uint8_t roadClass, uint16_t distance, bool forward, bool backward) {
    DataSetRoad r;
    r.a = a;
    r.b = b;
    r.roadClass = roadClass;
    r.distance = distance;
    r.forward = forward;
    r.backward = backward;
    return r;
}

MapFractions mapFractions(int width, int height, int textRows, int colours) {
    // The bottom edge gets 1 extra pixel with four or more colours and 3 with fewer. For 640×480,
    // 30 text rows and 16 colours: left = 321/640, top = 16/480, right = 1, bottom = (29/30 × 480
    // + 1)/480 = 465/480.
    double e = colours >= 4 ? 1.0 : 3.0;
    return {(width * 0.5 + 1.0) / width, (1.0 / textRows * height) / height, 1.0,
            ((textRows - 1.0) / textRows * height + e) / height};
}

std::vector<NodeId> readLeg(const std::string& name) {
    std::vector<NodeId> result;
    std::ifstream in(name, std::ios::binary);
    unsigned char b[2];
    // Reads two bytes at a time and decodes them with byteorder::getU16. A trailing odd byte or a
    // missing file simply ends the loop.
    while (in.read(reinterpret_cast<char*>(b), 2))
        result.push_back(static_cast<NodeId>(byteorder::getU16(b)));
    return result;
}

bool fileExists(const std::string& name) {
    return std::filesystem::exists(name);
}

}  // namespace maptest

}  // namespace zwr
