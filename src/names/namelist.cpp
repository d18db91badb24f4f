// Reader of the compressed name-list file format.
//
// A list is a header (fragment table, per-block counts, the first name of
// every block) followed by fixed-size blocks. Opening parses the header's
// bytes into a NameListHeader and only then makes the handle; every value
// taken from the file is checked before it is used as a size, an index or a
// position, so that a damaged file makes the open or the look-ups fail (with
// the codes below) but never makes the reader step outside its buffers.
#include "names/namelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "format/byteorder.h"

namespace zwr {

namespace {

constexpr int16_t errorNoMemory = -1;
constexpr int16_t errorBadFile = -2;
constexpr int16_t errorNoCurrentName = -4;
constexpr int16_t errorBadBlock = -100;

constexpr size_t fixedHeaderBytes = dataformat::nameListFixedHeaderBytes;

bool validList(const NameList* list) {
    return list != nullptr && list->magic == nameListMagic;
}

void reportError(NameList* list, int16_t code) {
    list->lastError = code;
    if (list->onError != nullptr)
        list->onError(code);
}

// An open that fails has no handle yet: only the handler hears of it.
NameList* refuseOpen(NameListErrorHandler onError, int16_t code) {
    if (onError != nullptr)
        onError(code);
    return nullptr;
}

// F(a): ordinal of the first name of block a (a may be blockCount).
int32_t firstOrdinalOfBlock(const NameListHeader* list, int32_t a) {
    if (a <= 0)
        return 0;
    return (a - 1) * static_cast<int32_t>(list->namesPerBlock) + list->countOffsets[a - 1];
}

// n(a): number of names in block a.
int32_t namesOfBlock(const NameListHeader* list, int32_t a) {
    if (a == 0)
        return list->countOffsets[0];
    return list->namesPerBlock + list->countOffsets[a] - list->countOffsets[a - 1];
}

int32_t countOfList(const NameListHeader* list) {
    return firstOrdinalOfBlock(list, list->blockCount);
}

// The header's numbers must describe a list the reader can walk safely.
bool headerNumbersSound(const NameListHeader* list) {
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

// Replaces each '\n' of the first-name text by NUL and indexes the first
// names; every one must fit the name buffer.
bool indexFirstNames(NameListHeader* list, uint16_t firstNameBytes) {
    char* cursor = list->firstNameText.get();
    char* end = cursor + firstNameBytes;
    for (int32_t a = 0; a < list->blockCount; ++a) {
        char* newline = static_cast<char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
        if (newline == nullptr)
            return false;
        *newline = '\0';
        if (std::memchr(cursor, '\0', static_cast<size_t>(newline - cursor)) != nullptr)
            return false;
        if (newline - cursor + 1 > list->maxNameLength)
            return false;
        list->blockFirstNames[static_cast<size_t>(a)] = cursor;
        cursor = newline + 1;
    }
    return true;
}

// Indexes exactly 256 NUL-terminated fragments.
bool indexFragments(NameListHeader* list, uint16_t fragmentBytes) {
    const char* cursor = list->fragmentText.get();
    const char* end = cursor + fragmentBytes;
    for (const char*& fragment : list->fragments) {
        const char* nul =
            static_cast<const char*>(std::memchr(cursor, '\0', static_cast<size_t>(end - cursor)));
        if (nul == nullptr)
            return false;
        fragment = cursor;
        cursor = nul + 1;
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
    return list->blockBuffer.get() + list->blockBytes;
}

// Reads up to blockSize bytes at `position` of the list's file (or of its
// bytes in memory) into the block buffer: the number of bytes read (fewer at
// the end of the file), or -1 on a read error.
int32_t readBlockBytes(NameList* list, int64_t position) {
    const size_t want = static_cast<size_t>(list->blockSize);
    size_t got = 0;
    if (list->file) {
        std::FILE* file = list->file.get();
        std::clearerr(file);
        if (std::fseek(file, static_cast<long>(position), SEEK_SET) == 0)
            got = std::fread(list->blockBuffer.get(), 1, want, file);
        if (std::ferror(file))
            return -1;
    } else if (position >= 0 && static_cast<uint64_t>(position) < list->bytes.size()) {
        const size_t at = static_cast<size_t>(position);
        got = std::min(want, list->bytes.size() - at);
        std::memcpy(list->blockBuffer.get(), list->bytes.data() + at, got);
    }
    return static_cast<int32_t>(got);
}

// Makes block b current: reads it unless it is current already, and places
// the cursors on its first fragment and the name before its name 0.
bool seekBlock(NameList* list, int32_t b) {
    if (b < 0 || b >= list->blockCount)
        return false;
    if (b != list->currentBlock) {
        int64_t position = static_cast<int64_t>(list->baseOffset) +
                           (static_cast<int64_t>(b) + list->headerBlocks) * list->blockSize;
        const int32_t got = readBlockBytes(list, position);
        ++list->blockReads;
        if (got < 0) {
            reportError(list, errorBadFile);
            dropBlock(list);
            return false;
        }
        // The last block may end early at the end of the file.
        std::memset(list->blockBuffer.get() + got, 0, static_cast<size_t>(list->blockSize - got));
        list->blockBytes = got;
    }
    list->namesInBlock = static_cast<int16_t>(namesOfBlock(list, b));
    list->currentBlock = static_cast<int16_t>(b);
    int32_t textStart = (list->namesInBlock + 1) / 2;
    const char* fragment = list->fragments[0];
    if (textStart < list->blockBytes) {
        list->textCursor = list->blockBuffer.get() + textStart;
        fragment = list->fragments[*list->textCursor];
        // The skip may not leave the fragment (at most onto its NUL).
        if (list->startSkip[static_cast<size_t>(b)] > std::strlen(fragment))
            list->textCursor = blockEnd(list);
    } else {
        // No fragment number inside the block: the first decode reports it.
        list->textCursor = blockEnd(list);
    }
    list->fragmentCursor = fragment;
    if (list->textCursor < blockEnd(list))
        list->fragmentCursor = fragment + list->startSkip[static_cast<size_t>(b)];
    // Checked at open to fit the buffer.
    std::snprintf(list->name.get(), list->maxNameLength, "%s", list->blockFirstNames[static_cast<size_t>(b)]);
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
    uint8_t prefixByte = list->blockBuffer[static_cast<size_t>(i / 2)];
    size_t length = (i % 2 == 0) ? (prefixByte >> 4) : (prefixByte & 0x0F);
    // A prefix cannot keep more characters than the previous name has.
    if (length > std::strlen(list->name.get())) {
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
        int order = std::strcmp(key, list->blockFirstNames[static_cast<size_t>(mid)]);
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
        if (std::strncmp(list->name.get(), key, length) == 0)
            return true;
    }
    if (list->currentBlock < 0)
        return false;
    if (!seekBlock(list, list->currentBlock + 1))
        return false;
    while (nextName(list)) {
        if (std::strncmp(list->name.get(), key, length) == 0)
            return true;
    }
    return false;
}

// Makes the handle of a list whose header parsed: it takes the header, the
// stream or the bytes its blocks come from, and buffers for the name, the key
// and one block. Throws std::bad_alloc when memory runs out.
NameList* makeList(NameListHeader&& header, OwnedStream file, std::vector<uint8_t>&& bytes,
                   const char* fileName, int32_t baseOffset, NameListErrorHandler onError) {
    auto list = std::make_unique<NameList>();
    static_cast<NameListHeader&>(*list) = std::move(header);
    list->file = std::move(file);
    list->bytes = std::move(bytes);
    list->fileName = fileName;
    list->onError = onError;
    list->baseOffset = baseOffset;
    list->name = std::make_unique<char[]>(list->maxNameLength);
    list->key = std::make_unique<char[]>(list->maxNameLength);
    list->blockBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(list->blockSize));
    list->currentBlock = -1;
    list->indexInBlock = -1;
    list->magic = nameListMagic;
    return list.release();
}

}  // namespace

size_t nameListHeaderSize(const uint8_t* bytes, size_t size) {
    if (size < fixedHeaderBytes)
        return fixedHeaderBytes;
    const int16_t blockCount = byteorder::getI16(bytes + 4);
    const size_t blocks = blockCount > 0 ? static_cast<size_t>(blockCount) : 0;
    // Fragment text, names per block, a count offset and a start skip per
    // block, first-name text.
    return fixedHeaderBytes + byteorder::getU16(bytes + 10) + 2 + 3 * blocks + byteorder::getU16(bytes + 12);
}

int16_t parseNameListHeader(const uint8_t* bytes, size_t size, NameListHeader* out) {
    if (bytes == nullptr || size < fixedHeaderBytes || byteorder::getU16(bytes) != nameListMagic)
        return errorBadFile;
    NameListHeader h;
    h.headerBlocks = byteorder::getU16(bytes + 2);
    h.blockCount = byteorder::getI16(bytes + 4);
    h.blockSize = byteorder::getI16(bytes + 6);
    h.maxNameLength = byteorder::getU16(bytes + 8);
    const uint16_t fragmentBytes = byteorder::getU16(bytes + 10);
    const uint16_t firstNameBytes = byteorder::getU16(bytes + 12);
    if (h.blockCount <= 0 || h.blockSize <= 0 || h.maxNameLength == 0)
        return errorBadFile;
    if (size < nameListHeaderSize(bytes, size))
        return errorBadFile;
    const size_t blocks = static_cast<size_t>(h.blockCount);
    try {
        // Value-initialised: the spare NUL after each text is there already.
        h.fragmentText = std::make_unique<char[]>(size_t{fragmentBytes} + 1);
        h.firstNameText = std::make_unique<char[]>(size_t{firstNameBytes} + 1);
        h.blockFirstNames.assign(blocks, nullptr);
        h.countOffsets.assign(blocks, 0);
        h.startSkip.assign(blocks, 0);
    } catch (const std::bad_alloc&) {
        return errorNoMemory;
    }
    const uint8_t* at = bytes + fixedHeaderBytes;
    std::memcpy(h.fragmentText.get(), at, fragmentBytes);
    at += fragmentBytes;
    h.namesPerBlock = byteorder::getI16(at);
    at += 2;
    for (size_t a = 0; a < blocks; ++a, at += 2)
        h.countOffsets[a] = byteorder::getI16(at);
    std::memcpy(h.startSkip.data(), at, blocks);
    at += blocks;
    std::memcpy(h.firstNameText.get(), at, firstNameBytes);
    if (!indexFragments(&h, fragmentBytes) || !indexFirstNames(&h, firstNameBytes) || !headerNumbersSound(&h))
        return errorBadFile;
    *out = std::move(h);
    return 0;
}

NameList* nameListOpen(const char* fileName, int32_t baseOffset, NameListErrorHandler onError) {
    if (fileName == nullptr)
        return nullptr;
    OwnedStream file(std::fopen(fileName, "rb"));
    if (!file)
        return nullptr;
    if (baseOffset < 0 || std::fseek(file.get(), baseOffset, SEEK_SET) != 0)
        return refuseOpen(onError, errorBadFile);
    try {
        // The seven numbers first: they give the size of the rest.
        std::vector<uint8_t> header(fixedHeaderBytes);
        size_t got = std::fread(header.data(), 1, header.size(), file.get());
        const size_t size = got == fixedHeaderBytes ? nameListHeaderSize(header.data(), got) : got;
        header.resize(size);
        if (size > got)
            got += std::fread(header.data() + got, 1, size - got, file.get());
        if (std::ferror(file.get()))
            return refuseOpen(onError, errorBadFile);
        NameListHeader parsed;
        const int16_t result = parseNameListHeader(header.data(), got, &parsed);
        if (result != 0)
            return refuseOpen(onError, result);
        return makeList(std::move(parsed), std::move(file), {}, fileName, baseOffset, onError);
    } catch (const std::bad_alloc&) {
        return refuseOpen(onError, errorNoMemory);
    }
}

NameList* nameListOpenBytes(const uint8_t* bytes, size_t size, int32_t baseOffset,
                            NameListErrorHandler onError) {
    if (bytes == nullptr && size > 0)
        return nullptr;
    if (baseOffset < 0)
        return refuseOpen(onError, errorBadFile);
    const size_t start = std::min(static_cast<size_t>(baseOffset), size);
    NameListHeader parsed;
    const int16_t result = parseNameListHeader(bytes + start, size - start, &parsed);
    if (result != 0)
        return refuseOpen(onError, result);
    try {
        std::vector<uint8_t> copy(bytes, bytes + size);
        return makeList(std::move(parsed), nullptr, std::move(copy), "", baseOffset, onError);
    } catch (const std::bad_alloc&) {
        return refuseOpen(onError, errorNoMemory);
    }
}

int nameListClose(NameList* list) {
    if (!validList(list))
        return 0;
    list->magic = 0;
    delete list;
    return 1;
}

const char* nameListFind(NameList* list, const char* key) {
    if (!validList(list))
        return nullptr;
    if (key != nullptr) {
        size_t length = std::strlen(key);
        if (length >= list->maxNameLength)
            return nullptr;
        std::memcpy(list->key.get(), key, length + 1);
    } else {
        list->key[0] = '\0';
    }
    if (list->key[0] == '\0') {
        if (!seekBlock(list, 0) || !nextName(list))
            return nullptr;
        return list->name.get();
    }
    if (!findBlock(list, list->key.get()) || !scanPrefix(list, list->key.get()))
        return nullptr;
    return list->name.get();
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
    return list->name.get();
}

void nameListForget(NameList* list) {
    if (!validList(list))
        return;
    dropBlock(list);
    list->key[0] = '\0';
}

}  // namespace zwr
