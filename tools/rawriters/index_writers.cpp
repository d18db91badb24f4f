// Writers of the name index files ("ndind.ra", "rdind.ra"), the extra place
// names ("ndxnames.ra") and the settings file ("params.ra").
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "rawriters/rawriters.h"

namespace zwr {

namespace {

void put16(std::string* out, uint16_t value) {
    byteorder::appendU16(*out, value);
}

void put32(std::string* out, uint32_t value) {
    byteorder::appendU32(*out, value);
}

// The whole file is built in memory and written in one call. Closing before the check catches
// failures that only show when the buffer is flushed. A failed open leaves the stream bad and
// gives the same message.
int writeWhole(const std::string& path, const std::string& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        if (error != nullptr)
            *error = "cannot write " + path;
        return -1;
    }
    return 0;
}

}  // namespace

// One 4-byte entry per node, with -1 stored as 0xFFFFFFFF, then one 2-byte node id per ordinal.
// Extra-name ordinals follow the place ordinals.
int writePlaceIndexFile(const std::string& path, const std::vector<int32_t>& placeOrdinalOfNode,
                        const std::vector<uint16_t>& nodeOfOrdinal, std::string* error) {
    std::string bytes;
    bytes.reserve(4 * placeOrdinalOfNode.size() + 2 * nodeOfOrdinal.size());
    for (int32_t ordinal : placeOrdinalOfNode)
        put32(&bytes, static_cast<uint32_t>(ordinal));
    for (uint16_t node : nodeOfOrdinal)
        put16(&bytes, node);
    return writeWhole(path, bytes, error);
}

// One 4-byte ordinal per link, and 0xFFFFFFFF for a link without a road name.
int writeRoadIndexFile(const std::string& path, const std::vector<int32_t>& roadOrdinalOfLink,
                       std::string* error) {
    std::string bytes;
    bytes.reserve(4 * roadOrdinalOfLink.size());
    for (int32_t ordinal : roadOrdinalOfLink)
        put32(&bytes, static_cast<uint32_t>(ordinal));
    return writeWhole(path, bytes, error);
}

// A 4-byte count, then one NUL-padded 50-byte record per name. Names longer than 49 characters,
// names holding NUL and names out of byte order are refused; equal neighbours pass.
int writeExtraNamesFile(const std::string& path, const std::vector<std::string>& names, std::string* error) {
    std::string bytes;
    put32(&bytes, static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.size() > 49 || name.find('\0') != std::string::npos) {
            if (error != nullptr)
                *error = "extra place name too long or holding NUL: \"" + name + "\"";
            return -1;
        }
        // The order is checked in the same loop that builds the records, so a failure returns
        // before anything is written.
        if (i > 0 && name < names[i - 1]) {
            if (error != nullptr)
                *error = "extra place names not sorted at \"" + name + "\"";
            return -1;
        }
        std::string record = name;
        record.resize(50, '\0');
        bytes += record;
    }
    return writeWhole(path, bytes, error);
}

// 16 four-byte records, one per road class (speed byte, weight byte, 2-byte cost factor), then
// three 2-byte values: 16 × 4 + 6 = 70 bytes.
int writeSettingsFile(const std::string& path, const SettingsRecord& settings, std::string* error) {
    std::string bytes;
    for (int c = 0; c < 16; ++c) {
        bytes.push_back(static_cast<char>(settings.speed[c]));
        bytes.push_back(static_cast<char>(settings.weight[c]));
        put16(&bytes, settings.costFactor[c]);
    }
    put16(&bytes, settings.timeRate);
    put16(&bytes, settings.distanceRate);
    put16(&bytes, settings.routeCriterion);
    return writeWhole(path, bytes, error);
}

}  // namespace zwr
