// Reader of the compressed name-list file format: sorted names cut into
// blocks, each name stored as a prefix length and references into a table of
// 256 text fragments. Only one block is held in memory at a time.
#pragma once
#include <cstdint>
#include <cstdio>

#include "format/dataformat.h"
#include "types.h"

namespace zwr {

constexpr uint16_t nameListMagic = dataformat::nameListMagic;

using NameListErrorHandler = int (*)(int16_t code);

struct NameList {
    uint16_t magic;
    int16_t blockCount;
    int16_t blockSize;
    uint16_t headerBlocks;
    std::FILE* file;
    char* fileName;
    NameListErrorHandler onError;
    int16_t lastError;
    char* name;
    char* key;
    uint16_t maxNameLength;
    int16_t currentBlock;
    const char* fragments[256];
    char* fragmentText;
    uint8_t* blockBuffer;
    const uint8_t* textCursor;
    const char* fragmentCursor;
    int16_t indexInBlock;
    int16_t namesInBlock;
    const char** blockFirstNames;
    char* firstNameText;
    int16_t namesPerBlock;
    int16_t* countOffsets;
    uint8_t* startSkip;
    int32_t baseOffset;
    // Bytes of the current block that the file really holds (the last block
    // may end early); decoding never reads fragment numbers past them.
    int32_t blockBytes;
    // Counters for tests and benchmarks: blocks read from the file, names decoded.
    uint32_t blockReads;
    uint32_t namesDecoded;
};

NameList* nameListOpen(const char* fileName, int32_t baseOffset, NameListErrorHandler onError);
int nameListClose(NameList* list);
const char* nameListFind(NameList* list, const char* key);
Ordinal nameListOrdinal(NameList* list);
int32_t nameListCount(NameList* list);
const char* nameListByOrdinal(NameList* list, Ordinal ordinal);
// Leaves the list standing on no name, as it stands after opening; the next
// look-up reads its block again.
void nameListForget(NameList* list);

}  // namespace zwr
