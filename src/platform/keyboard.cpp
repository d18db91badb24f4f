// The console keyboard: bytes from the SDL window, or from the headless key
// script.
#include "platform/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/keyscript.h"

namespace {

KeyboardQuitHandler quitHandler = nullptr;

// Headless input: the script's console bytes and its snapshots (each taken
// before the byte at its position is read), and what comes next. One byte
// per key: a soak script of hundreds of thousands of keys stays small.
bool scriptLoaded = false;
std::vector<uint8_t> scriptBytes;
std::vector<size_t> snapPositions;
std::vector<KeyScriptItem> snapItems;
size_t scriptNext = 0;
size_t snapNext = 0;

// A script is parsed in slices of about this many bytes.
constexpr size_t scriptSliceSize = 4096;

// Window input: bytes of events already received.
uint8_t pending[64];
int pendingCount = 0;
int pendingNext = 0;

struct Token {
    const char* name;
    uint8_t bytes[2];
    int count;
};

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

[[noreturn]] void inputEnded(int reason) {
    if (quitHandler)
        quitHandler(reason);
    std::fprintf(stderr, "zwr: %s\n",
                 reason == keyboardWindowClosed ? "the window was closed" : "the key script has ended");
    std::exit(10);
}

void clearScript() {
    scriptBytes.clear();
    snapPositions.clear();
    snapItems.clear();
    scriptNext = 0;
    snapNext = 0;
}

// Takes the snapshot named by an item of the script.
void takeSnapshot(const KeyScriptItem& item) {
    char path[300];
    std::snprintf(path, sizeof path, "%s.png", item.snapName);
    if (displaySnapshot(path) != 0)
        std::fprintf(stderr, "zwr: snapshot %s failed\n", path);
}

// Takes the snapshots that stand before the next byte.
void takeSnapshotsBeforeNextByte() {
    while (snapNext < snapPositions.size() && snapPositions[snapNext] == scriptNext)
        takeSnapshot(snapItems[snapNext++]);
}

void loadScript() {
    scriptLoaded = true;
    clearScript();
    const char* path = std::getenv("ZWR_KEYS");
    if (!path || !*path)
        return;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return;
    std::vector<char> text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.insert(text.end(), buffer, buffer + n);
    std::fclose(f);
    // The text is parsed slice by slice, each cut right after a '>': no token
    // runs past a '>' and no UTF-8 sequence holds one, so the slices give
    // the items of the whole text.
    std::vector<KeyScriptItem> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.size(), start + scriptSliceSize);
        while (end < text.size() && text[end - 1] != '>')
            ++end;
        items.clear();
        keyScriptParse(text.data() + start, end - start, &items);
        for (const KeyScriptItem& item : items) {
            if (item.snapName[0] != 0) {
                snapPositions.push_back(scriptBytes.size());
                snapItems.push_back(item);
            } else {
                scriptBytes.push_back(item.byte);
            }
        }
        start = end;
    }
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
            const char* close = static_cast<const char*>(std::memchr(text + i + 1, '>', length - i - 1));
            if (close) {
                size_t nameLength = (size_t)(close - (text + i + 1));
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
                if (!matched && nameLength > 5 && std::memcmp(name, "snap ", 5) == 0 &&
                    nameLength - 5 < sizeof(KeyScriptItem::snapName)) {
                    KeyScriptItem item;
                    item.byte = 0;
                    std::snprintf(item.snapName, sizeof item.snapName, "%.*s", (int)(nameLength - 5),
                                  name + 5);
                    items->push_back(item);
                    matched = true;
                }
                if (matched) {
                    i = (size_t)(close - text) + 1;
                    continue;
                }
            }
            pushByte(items, '<');
            ++i;
            continue;
        }
        uint32_t codePoint;
        int used = utf8Decode(text + i, (int)(length - i), &codePoint);
        int byte = cp437FromUnicode(codePoint);
        pushByte(items, (uint8_t)(byte < 0 ? '?' : byte));
        i += (size_t)used;
    }
}

void keyboardResetScript() {
    scriptLoaded = false;
    clearScript();
    pendingCount = pendingNext = 0;
}

void keyboardTakePendingSnapshots() {
    if (!backendHeadless())
        return;
    if (!scriptLoaded)
        loadScript();
    takeSnapshotsBeforeNextByte();
}

void keyboardSetQuitHandler(KeyboardQuitHandler handler) {
    quitHandler = handler;
}

uint8_t keyboardReadByte() {
    displayPresent();
    if (backendHeadless()) {
        if (!scriptLoaded)
            loadScript();
        takeSnapshotsBeforeNextByte();
        if (scriptNext < scriptBytes.size())
            return scriptBytes[scriptNext++];
        inputEnded(keyboardScriptEnded);
    }
    while (pendingNext >= pendingCount) {
        pendingNext = 0;
        pendingCount = sdlWindowWaitBytes(pending, (int)sizeof pending);
        if (pendingCount < 0) {
            pendingCount = 0;
            inputEnded(keyboardWindowClosed);
        }
    }
    return pending[pendingNext++];
}
