// Reader of the compressed name-list file format.
//
// A list is a header (fragment table, per-block counts, the first name of
// every block) followed by fixed-size blocks. Every value taken from the file
// is checked before it is used as a size, an index or a position, so that a
// damaged file makes the look-ups fail (with the codes below) but never makes
// the reader step outside its buffers.
#include "names/namelist.h"

#include <cstdlib>
#include <cstring>

#include "format/byteorder.h"

namespace zwr {

namespace {

constexpr int16_t errorNoMemory = -1;
constexpr int16_t errorBadFile = -2;
constexpr int16_t errorNoCurrentName = -4;
constexpr int16_t errorBadBlock = -100;

bool validList(const NameList* list) {
    return list != nullptr && list->magic == nameListMagic;
}

void reportError(NameList* list, int16_t code) {
    list->lastError = code;
    if (list->onError != nullptr)
        list->onError(code);
}

using byteorder::readU16;

// Releases everything the record owns, closes its stream and frees it.
void releaseList(NameList* list) {
    std::free(list->fragmentText);
    std::free(list->firstNameText);
    std::free(list->blockFirstNames);
    std::free(list->startSkip);
    std::free(list->countOffsets);
    std::free(list->name);
    std::free(list->key);
    std::free(list->blockBuffer);
    if (list->file != nullptr)
        std::fclose(list->file);
    std::free(list->fileName);
    list->magic = 0;
    std::free(list);
}

// F(a): ordinal of the first name of block a (a may be blockCount).
int32_t firstOrdinalOfBlock(const NameList* list, int32_t a) {
    if (a <= 0)
        return 0;
    return (a - 1) * static_cast<int32_t>(list->namesPerBlock) + list->countOffsets[a - 1];
}

// n(a): number of names in block a.
int32_t namesOfBlock(const NameList* list, int32_t a) {
    if (a == 0)
        return list->countOffsets[0];
    return list->namesPerBlock + list->countOffsets[a] - list->countOffsets[a - 1];
}

int32_t countOfList(const NameList* list) {
    return firstOrdinalOfBlock(list, list->blockCount);
}

// The header's numbers must describe a list the reader can walk safely.
bool headerNumbersSound(const NameList* list) {
    if (list->namesPerBlock < 1)
        return false;
    for (int32_t a = 0; a < list->blockCount; ++a) {
        int32_t n = namesOfBlock(list, a);
        // Each name takes half a byte of prefix lengths in its block; the
        // in-block index is a 16-bit number.
        if (n < 0 || n > 2 * static_cast<int32_t>(list->blockSize) || n > INT16_MAX)
            return false;
    }
    return true;
}

// Makes the current block unusable after a decoding fault, so that the next
// look-up starts again from a freshly read block instead of a broken position.
void dropBlock(NameList* list) {
    list->currentBlock = -1;
    list->indexInBlock = -1;
    list->namesInBlock = 0;
    list->name[0] = '\0';
}

const uint8_t* blockEnd(const NameList* list) {
    return list->blockBuffer + list->blockBytes;
}

// Makes block b current: reads it unless it is current already, and places
// the cursors on its first fragment and the name before its name 0.
bool seekBlock(NameList* list, int32_t b) {
    if (b < 0 || b >= list->blockCount)
        return false;
    if (b != list->currentBlock) {
        int64_t position = static_cast<int64_t>(list->baseOffset) +
                           (static_cast<int64_t>(b) + list->headerBlocks) * list->blockSize;
        std::clearerr(list->file);
        size_t got = 0;
        if (std::fseek(list->file, static_cast<long>(position), SEEK_SET) == 0) {
            got = std::fread(list->blockBuffer, 1, static_cast<size_t>(list->blockSize), list->file);
        }
        ++list->blockReads;
        if (std::ferror(list->file)) {
            reportError(list, errorBadFile);
            dropBlock(list);
            return false;
        }
        // The last block may end early at the end of the file.
        std::memset(list->blockBuffer + got, 0, static_cast<size_t>(list->blockSize) - got);
        list->blockBytes = static_cast<int32_t>(got);
    }
    list->namesInBlock = static_cast<int16_t>(namesOfBlock(list, b));
    list->currentBlock = static_cast<int16_t>(b);
    int32_t textStart = (list->namesInBlock + 1) / 2;
    const char* fragment = list->fragments[0];
    if (textStart < list->blockBytes) {
        list->textCursor = list->blockBuffer + textStart;
        fragment = list->fragments[*list->textCursor];
        // The skip may not leave the fragment (at most onto its NUL).
        if (list->startSkip[b] > std::strlen(fragment))
            list->textCursor = blockEnd(list);
    } else {
        // No fragment number inside the block: the first decode reports it.
        list->textCursor = blockEnd(list);
    }
    list->fragmentCursor = fragment;
    if (list->textCursor < blockEnd(list))
        list->fragmentCursor = fragment + list->startSkip[b];
    // Checked at open to fit the buffer.
    std::snprintf(list->name, list->maxNameLength, "%s", list->blockFirstNames[b]);
    list->indexInBlock = -1;
    return true;
}

// Decodes the next name of the current block into `name`.
bool nextName(NameList* list) {
    if (list->currentBlock < 0)
        return false;
    if (list->indexInBlock + 1 >= list->namesInBlock) {
        list->indexInBlock = list->namesInBlock;
        return false;
    }
    ++list->indexInBlock;
    if (list->textCursor >= blockEnd(list)) {
        reportError(list, errorBadBlock);
        dropBlock(list);
        return false;
    }
    int i = list->indexInBlock;
    uint8_t prefixByte = list->blockBuffer[i / 2];
    size_t length = (i % 2 == 0) ? (prefixByte >> 4) : (prefixByte & 0x0F);
    // A prefix cannot keep more characters than the previous name has.
    if (length > std::strlen(list->name)) {
        reportError(list, errorBadBlock);
        dropBlock(list);
        return false;
    }
    const uint8_t* end = blockEnd(list);
    for (;;) {
        while (*list->fragmentCursor == '\0') {
            // Fragment used up: on to the next fragment number of the block.
            ++list->textCursor;
            if (list->textCursor >= end) {
                reportError(list, errorBadBlock);
                dropBlock(list);
                return false;
            }
            list->fragmentCursor = list->fragments[*list->textCursor];
        }
        char c = *list->fragmentCursor;
        if (c == '\n')
            break;
        // A name that does not fit the buffer, terminator included, is damage.
        if (length + 1 >= list->maxNameLength) {
            reportError(list, errorBadBlock);
            dropBlock(list);
            return false;
        }
        list->name[length++] = c;
        ++list->fragmentCursor;
    }
    list->name[length] = '\0';
    ++list->fragmentCursor;
    ++list->namesDecoded;
    return true;
}

// Makes current the last block whose first name is not greater than the key
// (block 0 when the key is smaller than every first name).
bool findBlock(NameList* list, const char* key) {
    int32_t lo = 0;
    int32_t hi = list->blockCount - 1;
    while (lo < hi) {
        int32_t mid = (lo + hi + 1) / 2;
        int order = std::strcmp(key, list->blockFirstNames[mid]);
        if (order == 0) {
            lo = hi = mid;
        } else if (order < 0) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    return seekBlock(list, lo);
}

// Decodes names from the current position until one begins with the key,
// going on into the next block once; the first match in list order wins.
bool scanPrefix(NameList* list, const char* key) {
    size_t length = std::strlen(key);
    while (nextName(list)) {
        if (std::strncmp(list->name, key, length) == 0)
            return true;
    }
    if (list->currentBlock < 0)
        return false;
    if (!seekBlock(list, list->currentBlock + 1))
        return false;
    while (nextName(list)) {
        if (std::strncmp(list->name, key, length) == 0)
            return true;
    }
    return false;
}

// Replaces each '\n' of the first-name text by NUL and indexes the first
// names; every one must fit the name buffer.
bool indexFirstNames(NameList* list, uint16_t firstNameBytes) {
    char* cursor = list->firstNameText;
    char* end = list->firstNameText + firstNameBytes;
    for (int32_t a = 0; a < list->blockCount; ++a) {
        char* newline = static_cast<char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
        if (newline == nullptr)
            return false;
        *newline = '\0';
        if (std::memchr(cursor, '\0', static_cast<size_t>(newline - cursor)) != nullptr)
            return false;
        if (newline - cursor + 1 > list->maxNameLength)
            return false;
        list->blockFirstNames[a] = cursor;
        cursor = newline + 1;
    }
    return true;
}

// Indexes exactly 256 NUL-terminated fragments.
bool indexFragments(NameList* list, uint16_t fragmentBytes) {
    const char* cursor = list->fragmentText;
    const char* end = list->fragmentText + fragmentBytes;
    for (int i = 0; i < 256; ++i) {
        const char* nul =
            static_cast<const char*>(std::memchr(cursor, '\0', static_cast<size_t>(end - cursor)));
        if (nul == nullptr)
            return false;
        list->fragments[i] = cursor;
        cursor = nul + 1;
    }
    return true;
}

}  // namespace

NameList* nameListOpen(const char* fileName, int32_t baseOffset, NameListErrorHandler onError) {
    if (fileName == nullptr)
        return nullptr;
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr)
        return nullptr;
    NameList* list = static_cast<NameList*>(std::calloc(1, sizeof(NameList)));
    if (list == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    list->onError = onError;
    list->file = file;
    list->currentBlock = -1;
    list->indexInBlock = -1;
    list->baseOffset = baseOffset;
    size_t nameBytes = std::strlen(fileName) + 1;
    list->fileName = static_cast<char*>(std::malloc(nameBytes));
    if (list->fileName == nullptr) {
        reportError(list, errorNoMemory);
        releaseList(list);
        return nullptr;
    }
    std::memcpy(list->fileName, fileName, nameBytes);

    uint16_t magic = 0;
    if (baseOffset < 0 || std::fseek(file, baseOffset, SEEK_SET) != 0 || !readU16(file, &magic) ||
        magic != nameListMagic) {
        reportError(list, errorBadFile);
        releaseList(list);
        return nullptr;
    }
    list->magic = magic;
    uint16_t headerBlocks, blockCount, blockSize, maxNameLength, fragmentBytes, firstNameBytes;
    if (!readU16(file, &headerBlocks) || !readU16(file, &blockCount) || !readU16(file, &blockSize) ||
        !readU16(file, &maxNameLength) || !readU16(file, &fragmentBytes) || !readU16(file, &firstNameBytes)) {
        reportError(list, errorBadFile);
        releaseList(list);
        return nullptr;
    }
    list->headerBlocks = headerBlocks;
    list->blockCount = static_cast<int16_t>(blockCount);
    list->blockSize = static_cast<int16_t>(blockSize);
    list->maxNameLength = maxNameLength;
    if (list->blockCount <= 0 || list->blockSize <= 0 || list->maxNameLength == 0) {
        reportError(list, errorBadFile);
        releaseList(list);
        return nullptr;
    }

    // One spare NUL after each text keeps every scan of it terminated.
    list->fragmentText = static_cast<char*>(std::calloc(static_cast<size_t>(fragmentBytes) + 1, 1));
    list->firstNameText = static_cast<char*>(std::calloc(static_cast<size_t>(firstNameBytes) + 1, 1));
    list->blockBuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(list->blockSize), 1));
    list->blockFirstNames =
        static_cast<const char**>(std::calloc(static_cast<size_t>(list->blockCount), sizeof(char*)));
    list->countOffsets =
        static_cast<int16_t*>(std::calloc(static_cast<size_t>(list->blockCount), sizeof(int16_t)));
    list->startSkip = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(list->blockCount), 1));
    list->name = static_cast<char*>(std::calloc(list->maxNameLength, 1));
    list->key = static_cast<char*>(std::calloc(list->maxNameLength, 1));
    if (list->fragmentText == nullptr || list->firstNameText == nullptr || list->blockBuffer == nullptr ||
        list->blockFirstNames == nullptr || list->countOffsets == nullptr || list->startSkip == nullptr ||
        list->name == nullptr || list->key == nullptr) {
        reportError(list, errorNoMemory);
        releaseList(list);
        return nullptr;
    }

    bool complete = std::fread(list->fragmentText, 1, fragmentBytes, file) == fragmentBytes;
    uint16_t namesPerBlock = 0;
    complete = complete && readU16(file, &namesPerBlock);
    list->namesPerBlock = static_cast<int16_t>(namesPerBlock);
    for (int32_t a = 0; complete && a < list->blockCount; ++a) {
        uint16_t offset = 0;
        complete = readU16(file, &offset);
        list->countOffsets[a] = static_cast<int16_t>(offset);
    }
    complete = complete && std::fread(list->startSkip, 1, static_cast<size_t>(list->blockCount), file) ==
                               static_cast<size_t>(list->blockCount);
    complete = complete && std::fread(list->firstNameText, 1, firstNameBytes, file) == firstNameBytes;
    if (!complete || std::ferror(file) || !indexFragments(list, fragmentBytes) ||
        !indexFirstNames(list, firstNameBytes) || !headerNumbersSound(list)) {
        reportError(list, errorBadFile);
        releaseList(list);
        return nullptr;
    }
    return list;
}

int nameListClose(NameList* list) {
    if (!validList(list))
        return 0;
    releaseList(list);
    return 1;
}

const char* nameListFind(NameList* list, const char* key) {
    if (!validList(list))
        return nullptr;
    if (key != nullptr) {
        size_t length = std::strlen(key);
        if (length >= list->maxNameLength)
            return nullptr;
        std::memcpy(list->key, key, length + 1);
    } else {
        list->key[0] = '\0';
    }
    if (list->key[0] == '\0') {
        if (!seekBlock(list, 0) || !nextName(list))
            return nullptr;
        return list->name;
    }
    if (!findBlock(list, list->key) || !scanPrefix(list, list->key))
        return nullptr;
    return list->name;
}

Ordinal nameListOrdinal(NameList* list) {
    if (!validList(list))
        return noOrdinal;
    if (list->currentBlock < 0 || list->currentBlock >= list->blockCount || list->indexInBlock < 0 ||
        list->indexInBlock >= list->namesInBlock) {
        reportError(list, errorNoCurrentName);
        return noOrdinal;
    }
    return firstOrdinalOfBlock(list, list->currentBlock) + list->indexInBlock;
}

int32_t nameListCount(NameList* list) {
    if (!validList(list))
        return -1;
    return countOfList(list);
}

const char* nameListByOrdinal(NameList* list, Ordinal ordinal) {
    if (!validList(list))
        return nullptr;
    list->key[0] = '\0';
    if (ordinal < 0 || ordinal >= countOfList(list))
        return nullptr;
    int32_t b = ordinal / list->namesPerBlock;
    if (b >= list->blockCount)
        b = list->blockCount - 1;
    while (firstOrdinalOfBlock(list, b + 1) <= ordinal)
        ++b;
    while (b > 0 && firstOrdinalOfBlock(list, b) > ordinal)
        --b;
    int32_t k = ordinal - firstOrdinalOfBlock(list, b);
    if (b != list->currentBlock || k < list->indexInBlock) {
        if (!seekBlock(list, b))
            return nullptr;
    }
    while (list->indexInBlock < k) {
        if (!nextName(list))
            return nullptr;
    }
    return list->name;
}

void nameListForget(NameList* list) {
    if (!validList(list))
        return;
    dropBlock(list);
    list->key[0] = '\0';
}

}  // namespace zwr
