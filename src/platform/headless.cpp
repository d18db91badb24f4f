// The headless display backend: the key script of ZWR_KEYS and its snapshots.
#include "platform/headless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keyscript.h"

namespace zwr {

namespace {

// The script's console bytes and its snapshots (each taken before the byte
// at its position is read), and what comes next. One byte per key: a soak
// script of hundreds of thousands of keys stays small. The script outlives
// the backend objects (a new graphics mode goes on where the old one
// stopped); keyboardResetScript forgets it.
bool scriptLoaded = false;
std::vector<uint8_t> scriptBytes;
std::vector<size_t> snapPositions;
std::vector<KeyScriptItem> snapItems;
size_t scriptNext = 0;
size_t snapNext = 0;

// A script is parsed in slices of about this many bytes.
constexpr size_t scriptSliceSize = 4096;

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

class HeadlessBackend final : public DisplayBackend {
public:
    bool open(int, int) override { return true; }
    void close() override {}
    void present(const BackendFrame&) override {}
    int waitByte() override {
        takeDueSnapshots();
        if (scriptNext < scriptBytes.size())
            return scriptBytes[scriptNext++];
        return -1;
    }
    int inputEnd() const override {
        return scriptLoaded && scriptNext >= scriptBytes.size() ? keyboardScriptEnded : 0;
    }
    // The snapshots that stand before the next byte.
    void takeDueSnapshots() override {
        if (!scriptLoaded)
            loadScript();
        while (snapNext < snapPositions.size() && snapPositions[snapNext] == scriptNext)
            takeSnapshot(snapItems[snapNext++]);
    }
};

}  // namespace

std::unique_ptr<DisplayBackend> makeHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

void keyboardResetScript() {
    scriptLoaded = false;
    clearScript();
}

}  // namespace zwr
