// Byte order of the data files: every number in a ".ra" file, the route
// files and the settings is little-endian, 16 or 32 bits wide (some indexes
// use 3-byte numbers). These are the one set of readers and writers of such
// numbers, for the loaders, the writers of the tools, the tests and the
// fuzzers alike; they work on any byte-sized element type (char, signed or
// unsigned) in memory, and on C streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace zwr {

namespace byteorder {

template <typename Byte>
concept ByteSized = std::is_integral_v<Byte> && sizeof(Byte) == 1;

// An unsigned little-endian number of `size` bytes (1 to 4) at p.
template <ByteSized Byte>
constexpr uint32_t getUnsigned(const Byte* p, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(p[i]);
    return value;
}

template <ByteSized Byte>
constexpr uint16_t getU16(const Byte* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}

// A two's-complement 16-bit number.
template <ByteSized Byte>
constexpr int16_t getI16(const Byte* p) {
    return static_cast<int16_t>(getU16(p));
}

template <ByteSized Byte>
constexpr uint32_t getU32(const Byte* p) {
    return getUnsigned(p, 4);
}

template <ByteSized Byte>
constexpr void putU16(Byte* p, uint16_t value) {
    p[0] = static_cast<Byte>(value & 0xFF);
    p[1] = static_cast<Byte>(value >> 8);
}

template <ByteSized Byte>
constexpr void putU32(Byte* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<Byte>((value >> (8 * i)) & 0xFF);
}

// Appends to a container of byte-sized elements (std::string, std::vector<char>,
// std::vector<uint8_t>, ...).
template <typename Container>
void appendU16(Container& out, uint16_t value) {
    using Byte = typename Container::value_type;
    static_assert(ByteSized<Byte>);
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>(value >> 8));
}

template <typename Container>
void appendU32(Container& out, uint32_t value) {
    appendU16(out, static_cast<uint16_t>(value & 0xFFFF));
    appendU16(out, static_cast<uint16_t>(value >> 16));
}

// Streams: one read or write of the whole number; false on a short read or
// a failed write (the value is then left as it was).
inline bool readU16(std::FILE* stream, uint16_t* value) {
    uint8_t bytes[2];
    if (std::fread(bytes, 1, 2, stream) != 2)
        return false;
    *value = getU16(bytes);
    return true;
}

inline bool readU32(std::FILE* stream, uint32_t* value) {
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, stream) != 4)
        return false;
    *value = getU32(bytes);
    return true;
}

inline bool writeU16(std::FILE* stream, uint16_t value) {
    uint8_t bytes[2];
    putU16(bytes, value);
    return std::fwrite(bytes, 1, 2, stream) == 2;
}

}  // namespace byteorder

}  // namespace zwr
