// Shared set-up of the map tests: a data directory written from a described
// network, entered as the current directory and loaded, and undone again.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "rawriters/rawriters.h"
#include "types.h"

namespace zwr {

namespace maptest {

// A fresh directory under the tests' temporary root, unique per object.
std::filesystem::path makeTempDir(const std::string& tag);

// Writes `data` into a fresh directory, makes it the current directory and
// loads every part of the data. The destructor releases all route slots,
// unloads the data, returns to the previous directory and removes the files.
class LoadedData {
public:
    LoadedData(const DataSet& data, const std::string& tag);
    ~LoadedData();
    LoadedData(const LoadedData&) = delete;
    LoadedData& operator=(const LoadedData&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& dir() const { return dir_; }
    // NodeId in the files of the described node i.
    NodeId id(size_t i) const { return written_.nodeIdOf.at(i); }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
    WrittenNetwork written_;
    std::string error_;
    bool ok_ = false;
};

DataSetNode node(uint16_t x, uint16_t y, const std::string& name = "");
DataSetRoad road(uint32_t a, uint32_t b, uint8_t roadClass, uint16_t distance, bool forward = true,
                 bool backward = true);

// The four map fractions of the screen, formed as the start-up forms them
// from the video configuration.
struct MapFractions {
    double left, top, right, bottom;
};
MapFractions mapFractions(int width, int height, int textRows, int colours);

// Reads a leg file of the current directory as node numbers (empty if missing).
std::vector<NodeId> readLeg(const std::string& name);
bool fileExists(const std::string& name);

}  // namespace maptest

}  // namespace zwr
