// Place and road name indexes: the name lists "ndname.ra" and "rdname.ra",
// the index files that connect them with nodes and links, the extra place
// names of "ndxnames.ra", and the paths of the data files.
#include "names/nameindex.h"

#include <cstring>

#include "format/byteorder.h"
#include "format/dataformat.h"
#include "names/namelist.h"
#include "platform/filebytes.h"

namespace zwr {

char dataDirectory[dataPathSize] = ".";

NameList* placeNames = nullptr;
std::FILE* placeIndex = nullptr;
int32_t placeNameTotal = 0;
NameList* roadNames = nullptr;
std::FILE* roadIndex = nullptr;

namespace {

constexpr int extraRecordSize = dataformat::extraNameRecordBytes;
char extraNameBuffer[extraRecordSize];
char pathBuffer[dataPathSize];

// The node count the open place index was checked for: its node table holds
// that many entries, and the nodes of the list's names follow it.
uint16_t placeIndexNodes = 0;

bool placeNamesLoaded() {
    return placeNames != nullptr;
}

bool roadNamesLoaded() {
    return roadNames != nullptr;
}

// One positioning and one read of a little-endian number of `size` bytes.
bool readNumberAt(std::FILE* file, int64_t position, int size, uint32_t* value) {
    if (file == nullptr || position < 0)
        return false;
    unsigned char bytes[4];
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    if (std::fread(bytes, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
        return false;
    *value = byteorder::getUnsigned(bytes, size);
    return true;
}

// Opens "ndxnames.ra" and reads its record count E; a missing or short file
// has no records.
std::FILE* openExtraNames(uint32_t* count) {
    *count = 0;
    std::FILE* file = openDataFile(dataformat::extraNameFile, "rb");
    if (file == nullptr)
        return nullptr;
    if (!readNumberAt(file, 0, 4, count))
        *count = 0;
    return file;
}

// Reads record r into buffer (extraRecordSize + 1 bytes), always terminated.
bool readExtraRecord(std::FILE* file, uint32_t r, char* buffer) {
    int64_t position = 4 + static_cast<int64_t>(extraRecordSize) * r;
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return false;
    if (std::fread(buffer, 1, extraRecordSize, file) != extraRecordSize)
        return false;
    buffer[extraRecordSize] = '\0';
    return true;
}

// True when the file can be read up to `bytes` bytes: its last needed byte is
// read, so a file too short, or one that cannot be read at all, fails.
bool holdsBytes(std::FILE* file, int64_t bytes) {
    if (bytes <= 0)
        return true;
    unsigned char last;
    return std::fseek(file, static_cast<long>(bytes - 1), SEEK_SET) == 0 &&
           std::fread(&last, 1, 1, file) == 1;
}

// A list cut short, or whose header places its blocks past the end of the
// file, cannot give its first or its last name: such a list is damaged. The
// loaded list is left standing on no name again after the test.
bool listEndsReadable(NameList* list) {
    int32_t count = nameListCount(list);
    bool readable = count == 0 || (count > 0 && nameListByOrdinal(list, 0) != nullptr &&
                                   nameListByOrdinal(list, count - 1) != nullptr);
    nameListForget(list);
    return readable;
}

// Closes a name list and its index and forgets both.
void closeNameFiles(NameList** list, std::FILE** index) {
    nameListClose(*list);
    *list = nullptr;
    std::fclose(*index);
    *index = nullptr;
}

// The name with place ordinal j: from "ndname.ra" or from the extra names.
const char* placeNameOfOrdinal(Ordinal j) {
    if (static_cast<uint32_t>(j) < static_cast<uint32_t>(placeNameTotal))
        return nameListByOrdinal(placeNames, j);
    return extraPlaceName(j);
}

}  // namespace

const char* dataFilePath(const char* name) {
    int written =
        std::snprintf(pathBuffer, sizeof pathBuffer, "%s/%s", dataDirectory, name != nullptr ? name : "");
    // A path that does not fit is no path: opening "" fails.
    if (written < 0 || written >= dataPathSize)
        pathBuffer[0] = '\0';
    return pathBuffer;
}

std::FILE* openDataFile(const char* name, const char* mode) {
    const char* path = dataFilePath(name);
    if (path[0] == '\0' || mode == nullptr)
        return nullptr;
    return std::fopen(path, mode);
}

bool readDataFile(const char* name, std::vector<uint8_t>* bytes) {
    OwnedStream stream(openDataFile(name, "rb"));
    return stream && readStreamBytes(stream.get(), bytes);
}

int ignoreNameListError(int16_t) {
    return 0;
}

// Place names and road names are opened in the same way: the index and the
// list are opened into values owned here and checked together; only a pair
// that passes is installed (and a refused pair closed as the values go), so
// a failed open leaves nothing open and changes nothing.

int openPlaceNames(uint16_t nodeCount) {
    OwnedStream index(openDataFile(dataformat::placeIndexFile, "rb"));
    if (!index)
        return -1;
    OwnedNameList list(nameListOpen(dataFilePath(dataformat::placeNameFile), 0, ignoreNameListError));
    if (!list)
        return -1;
    const int32_t total = nameListCount(list.get());
    // The index must hold an ordinal for every node and a node for every name
    // of the list; a shorter index, or a damaged list, is no usable data.
    int64_t indexBytes = 4 * static_cast<int64_t>(nodeCount) + 2 * static_cast<int64_t>(total);
    if (!holdsBytes(index.get(), indexBytes) || !listEndsReadable(list.get()))
        return -1;
    placeIndexNodes = nodeCount;
    placeNameTotal = total;
    placeIndex = index.release();
    placeNames = list.release();
    return 0;
}

void closePlaceNames() {
    if (placeNamesLoaded())
        closeNameFiles(&placeNames, &placeIndex);
}

int openRoadNames(uint32_t linkCount) {
    OwnedStream index(openDataFile(dataformat::roadIndexFile, "rb"));
    if (!index)
        return -1;
    OwnedNameList list(nameListOpen(dataFilePath(dataformat::roadNameFile), 0, ignoreNameListError));
    if (!list)
        return -1;
    // The index must hold a road-name ordinal for every link.
    if (!holdsBytes(index.get(), 4 * static_cast<int64_t>(linkCount)) || !listEndsReadable(list.get()))
        return -1;
    roadIndex = index.release();
    roadNames = list.release();
    return 0;
}

void closeRoadNames() {
    if (roadNamesLoaded())
        closeNameFiles(&roadNames, &roadIndex);
}

Ordinal placeOrdinalOfNode(NodeId node) {
    uint32_t value = 0;
    if (!readNumberAt(placeIndex, 4 * static_cast<int64_t>(node), 4, &value))
        return noOrdinal;
    return static_cast<Ordinal>(value);
}

NodeId nodeOfPlaceOrdinal(Ordinal ordinal) {
    uint32_t value = 0;
    if (ordinal < 0)
        return noNode;
    int64_t position = 4 * static_cast<int64_t>(placeIndexNodes) + 2 * static_cast<int64_t>(ordinal);
    if (!readNumberAt(placeIndex, position, 2, &value))
        return noNode;
    return static_cast<NodeId>(value);
}

Ordinal roadOrdinalOfLink(LinkId link) {
    uint32_t value = 0;
    if (link < 0 || !readNumberAt(roadIndex, 4 * static_cast<int64_t>(link), 4, &value))
        return noOrdinal;
    return static_cast<Ordinal>(value);
}

const char* placeNameOfNode(NodeId node) {
    if (node == noNode || !placeNamesLoaded())
        return nullptr;
    Ordinal j = placeOrdinalOfNode(node);
    if (j == noOrdinal)
        return nullptr;
    return placeNameOfOrdinal(j);
}

const char* placeNameByOrdinal(Ordinal ordinal) {
    if (ordinal == noOrdinal || !placeNamesLoaded())
        return nullptr;
    return placeNameOfOrdinal(ordinal);
}

Ordinal placeOrdinalOfText(const char* text) {
    if (text == nullptr || !placeNamesLoaded())
        return noOrdinal;
    if (nameListFind(placeNames, text) != nullptr)
        return nameListOrdinal(placeNames);
    return extraPlaceOrdinal(text);
}

NodeId nodeOfPlaceText(const char* text) {
    if (text == nullptr)
        return noNode;
    Ordinal j = placeOrdinalOfText(text);
    if (j == noOrdinal)
        return noNode;
    return nodeOfPlaceOrdinal(j);
}

int32_t placeNameCount() {
    if (placeNamesLoaded())
        return nameListCount(placeNames);
    OwnedNameList list(nameListOpen(dataFilePath(dataformat::placeNameFile), 0, ignoreNameListError));
    if (!list)
        return -1;
    return nameListCount(list.get());
}

const char* extraPlaceName(Ordinal ordinal) {
    uint32_t r = static_cast<uint32_t>(ordinal) - static_cast<uint32_t>(placeNameTotal);
    uint32_t count = 0;
    std::FILE* file = openExtraNames(&count);
    if (file == nullptr)
        return nullptr;
    char record[extraRecordSize + 1];
    bool found = r < count && readExtraRecord(file, r, record);
    std::fclose(file);
    if (!found)
        return nullptr;
    // A record without its NUL is cut to the buffer.
    size_t length = strnlen(record, sizeof extraNameBuffer - 1);
    std::memcpy(extraNameBuffer, record, length);
    extraNameBuffer[length] = '\0';
    return extraNameBuffer;
}

Ordinal extraPlaceOrdinal(const char* text) {
    if (text == nullptr)
        return noOrdinal;
    uint32_t count = 0;
    std::FILE* file = openExtraNames(&count);
    if (file == nullptr)
        return noOrdinal;
    size_t length = std::strlen(text);
    char record[extraRecordSize + 1];
    uint32_t r = 0;
    bool stopped = false;
    // One positioning for the whole scan: the records are read one after
    // another through the stream's buffer, not positioned to one by one.
    const bool positioned = std::fseek(file, 4, SEEK_SET) == 0;
    while (positioned && r < count) {
        if (std::fread(record, 1, extraRecordSize, file) != extraRecordSize)
            break;  // a short file ends here
        record[extraRecordSize] = '\0';
        if (std::strncmp(record, text, length) >= 0) {
            stopped = true;
            break;
        }
        ++r;
    }
    std::fclose(file);
    if (!stopped || std::strncmp(record, text, length) != 0)
        return noOrdinal;
    return static_cast<Ordinal>(static_cast<uint32_t>(placeNameTotal) + r);
}

}  // namespace zwr
