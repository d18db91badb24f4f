// Text on its way to a terminal: escaping and replacing what a terminal
// would act on.
#include "platform/printable.h"

#include <cstdint>
#include <cstdio>

namespace zwr {

namespace {

// The length of the valid UTF-8 sequence at text[at] (1 to 4), or 0 when
// the bytes there are no valid sequence (overlong forms, surrogates and
// values past U+10FFFF are invalid). *code receives the character.
size_t sequenceAt(std::string_view text, size_t at, uint32_t* code) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    size_t length;
    uint32_t value;
    uint32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

bool isControl(uint32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void appendEscaped(std::string* out, uint8_t byte) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    out->append(buffer);
}

// Builds a new text piece by piece: visit(&out, piece, valid, code) sees
// each valid UTF-8 sequence with its character, and each byte that starts
// no valid sequence alone, with valid false.
template <typename Visit>
std::string rebuild(std::string_view text, Visit visit) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = sequenceAt(text, at, &code);
        const bool valid = length != 0;
        const size_t taken = valid ? length : 1;
        visit(&out, text.substr(at, taken), valid, code);
        at += taken;
    }
    return out;
}

}  // namespace

std::string escapeForMessage(std::string_view text) {
    return rebuild(text, [](std::string* out, std::string_view piece, bool valid, uint32_t code) {
        if (!valid || isControl(code)) {
            // A C1 control is two bytes in UTF-8; both are shown.
            for (char byte : piece)
                appendEscaped(out, static_cast<uint8_t>(byte));
        } else if (code == '\\') {
            out->append("\\\\");
        } else {
            out->append(piece);
        }
    });
}

std::string replaceControls(std::string_view text, char replacement, std::string_view keep) {
    return rebuild(text, [&](std::string* out, std::string_view piece, bool valid, uint32_t code) {
        const bool kept = valid && piece.size() == 1 && keep.find(piece[0]) != std::string_view::npos;
        if (!valid || (isControl(code) && !kept))
            out->push_back(replacement);
        else
            out->append(piece);
    });
}

std::string withoutControls(std::string_view text) {
    return rebuild(text, [](std::string* out, std::string_view piece, bool valid, uint32_t code) {
        if (!valid || !isControl(code))
            out->append(piece);
    });
}

bool isPrintableText(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = sequenceAt(text, at, &code);
        if (length == 0 || isControl(code))
            return false;
        at += length;
    }
    return true;
}

}  // namespace zwr
