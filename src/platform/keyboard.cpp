// The console keyboard: bytes from the display backend in use, and the parser
// of the headless key scripts.
#include "platform/keyboard.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/keyscript.h"

namespace zwr {

namespace {

// Turns key-script text into console bytes and snapshot items, and reads keyboard bytes through
// the current display backend. keyScriptParse maps each known token to its one or two bytes, each
// <snap NAME> to an item with byte 0, and every other character through utf8ToCp437Keys.
// keyboardReadByte presents the screen and waits on the backend; on a negative result it stores
// the end reason here for keyboardEndReason.
int endReason = 0;

struct Token {
    const char* name;
    uint8_t bytes[2];
    int count;
};

// Names match only at exact length, so <F> or <F77> match nothing; <lt> types '<' even before text
// that would form a token, e.g. <lt>Enter> gives '<' then E, n, t, e, r, '>'.
const Token tokens[] = {
    {"Enter", {13}, 1},     {"Tab", {9}, 1},      {"Esc", {27}, 1},       {"Backspace", {8}, 1},
    {"F7", {0, 0x41}, 2},   {"Up", {0, 0x48}, 2}, {"Down", {0, 0x50}, 2}, {"PgUp", {0, 0x49}, 2},
    {"PgDn", {0, 0x51}, 2}, {"lt", {'<'}, 1},
};

void pushByte(std::vector<KeyScriptItem>* items, uint8_t byte) {
    KeyScriptItem item;
    item.byte = byte;
    item.snapName[0] = 0;
    items->push_back(item);
}

}  // namespace

void keyScriptParse(const char* text, size_t length, std::vector<KeyScriptItem>* items) {
    size_t i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '<') {
            // Only the text after the '<' is searched; with no '>' at all, the '<' is typed as
            // itself.
            const char* close = static_cast<const char*>(std::memchr(text + i + 1, '>', length - i - 1));
            if (close) {
                size_t nameLength = static_cast<size_t>(close - (text + i + 1));
                const char* name = text + i + 1;
                bool matched = false;
                for (const Token& t : tokens) {
                    if (std::strlen(t.name) == nameLength && std::memcmp(t.name, name, nameLength) == 0) {
                        for (int k = 0; k < t.count; ++k)
                            pushByte(items, t.bytes[k]);
                        matched = true;
                        break;
                    }
                }
                // A snapshot name must be non-empty and fit snapName with its terminator; a longer
                // one leaves the '<' typed literally and the rest read as characters.
                if (!matched && nameLength > 5 && std::memcmp(name, "snap ", 5) == 0 &&
                    nameLength - 5 < sizeof(KeyScriptItem::snapName)) {
                    KeyScriptItem item;
                    item.byte = 0;
                    std::snprintf(item.snapName, sizeof item.snapName, "%.*s",
                                  static_cast<int>(nameLength - 5), name + 5);
                    items->push_back(item);
                    matched = true;
                }
                if (matched) {
                    i = static_cast<size_t>(close - text) + 1;
                    continue;
                }
            }
            pushByte(items, '<');
            ++i;
            continue;
        }
        // One character, as the keyboard would type it.
        uint32_t codePoint;
        // utf8Decode gives the bytes consumed, and that one character's CP437 key bytes (e.g. ë as
        // 0x89) are pushed in order.
        const int used = utf8Decode(text + i, static_cast<int>(length - i), &codePoint);
        for (const char byte : utf8ToCp437Keys(std::string_view(text + i, static_cast<size_t>(used))))
            pushByte(items, static_cast<uint8_t>(byte));
        i += static_cast<size_t>(used);
    }
}

void keyboardTakePendingSnapshots() {
    if (DisplayBackend* backend = currentDisplayBackend())
        backend->takeDueSnapshots();
}

int keyboardEndReason() {
    return endReason;
}

int keyboardReadByte() {
    displayPresent();
    DisplayBackend* backend = currentDisplayBackend();
    // With no backend, the input counts as ended at once.
    const int byte = backend ? backend->waitByte() : keyboardInputEnded;
    if (byte >= 0)
        return byte;
    // A backend that names no end reason of its own, or no backend at all, counts as a closed
    // window.
    endReason = backend && backend->inputEnd() != 0 ? backend->inputEnd() : keyboardWindowClosed;
    return keyboardInputEnded;
}

}  // namespace zwr
