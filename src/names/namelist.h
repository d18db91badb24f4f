// Reader of the compressed name-list file format: sorted names cut into
// blocks, each name stored as a prefix length and references into a table of
// 256 text fragments. Only one block is held in memory at a time.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format/dataformat.h"
#include "platform/filebytes.h"
#include "types.h"

namespace zwr {

constexpr uint16_t nameListMagic = dataformat::nameListMagic;

using NameListErrorHandler = int (*)(int16_t code);

// The header of a list, parsed from its bytes: its numbers, its texts and
// tables (owned), and the fragments and first names indexed in those texts.
// The indexes point into heap buffers that the header owns, so they stay
// valid when the header is moved.
struct NameListHeader {
    uint16_t headerBlocks = 0;
    int16_t blockCount = 0;
    int16_t blockSize = 0;
    uint16_t maxNameLength = 0;
    int16_t namesPerBlock = 0;
    // The texts, each with one spare NUL after it, so that every scan of
    // them ends; in the first-name text every '\n' is replaced by NUL.
    std::unique_ptr<char[]> fragmentText;
    std::unique_ptr<char[]> firstNameText;
    std::array<const char*, 256> fragments{};
    std::vector<const char*> blockFirstNames;
    std::vector<int16_t> countOffsets;
    std::vector<uint8_t> startSkip;
};

// Bytes the header at the start of `bytes` takes, from the seven numbers at
// its start (fewer than dataformat::nameListFixedHeaderBytes: that many).
size_t nameListHeaderSize(const uint8_t* bytes, size_t size);
// Parses the header at the start of `bytes`: 0; -1 when memory runs out; -2
// when the bytes are no name list, are cut short, or describe a list the
// reader cannot walk safely. Every value taken from the bytes is checked
// before it is used as a size, an index or a position.
int16_t parseNameListHeader(const uint8_t* bytes, size_t size, NameListHeader* out);

// The handle of an open list: its parsed header, where its blocks come from,
// and the position of the reader.
struct NameList : NameListHeader {
    uint16_t magic = 0;
    // The list's blocks are read from its stream, or, for a list opened on
    // bytes in memory, copied from `bytes`.
    OwnedStream file;
    std::vector<uint8_t> bytes;
    std::string fileName;
    NameListErrorHandler onError = nullptr;
    int16_t lastError = 0;
    std::unique_ptr<char[]> name;  // maxNameLength bytes each
    std::unique_ptr<char[]> key;
    int16_t currentBlock = -1;
    std::unique_ptr<uint8_t[]> blockBuffer;  // blockSize bytes
    const uint8_t* textCursor = nullptr;
    const char* fragmentCursor = nullptr;
    int16_t indexInBlock = -1;
    int16_t namesInBlock = 0;
    int32_t baseOffset = 0;
    // Bytes of the current block that the file really holds (the last block
    // may end early); decoding never reads fragment numbers past them.
    int32_t blockBytes = 0;
    // Counters for tests and benchmarks: blocks read from the file, names decoded.
    uint32_t blockReads = 0;
    uint32_t namesDecoded = 0;
};

NameList* nameListOpen(const char* fileName, int32_t baseOffset, NameListErrorHandler onError);
// Opens a list held in memory (the list keeps a copy of the bytes): results
// and errors as nameListOpen on a file holding these bytes.
NameList* nameListOpenBytes(const uint8_t* bytes, size_t size, int32_t baseOffset,
                            NameListErrorHandler onError);
int nameListClose(NameList* list);
const char* nameListFind(NameList* list, const char* key);
Ordinal nameListOrdinal(NameList* list);
int32_t nameListCount(NameList* list);
const char* nameListByOrdinal(NameList* list, Ordinal ordinal);
// Leaves the list standing on no name, as it stands after opening; the next
// look-up reads its block again.
void nameListForget(NameList* list);

struct NameListCloser {
    void operator()(NameList* list) const { nameListClose(list); }
};
// An open list, closed when its owner goes.
using OwnedNameList = std::unique_ptr<NameList, NameListCloser>;

}  // namespace zwr
