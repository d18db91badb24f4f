// Stand-ins for the operations the shell calls; see shell_fakes.h.
#include "shell/shell_fakes.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "description/description.h"
#include "description/printout.h"
#include "map/border.h"
#include "map/intro.h"
#include "map/mapview.h"
#include "map/routes.h"
#include "names/nameindex.h"
#include "network/network.h"
#include "panel/entryfield.h"
#include "panel/textout.h"
#include "platform/keyboard.h"
#include "platform/printerport.h"
#include "shell/datachoice.h"
#include "shell/startup.h"

namespace zwr {

namespace fake {

std::vector<std::string> calls;
bool echo = false;
std::deque<int16_t> keys;
std::deque<Edit> edits;
int16_t setModeResult = 1;
VideoConfig config;
int16_t loadResult = 0;
int setUpMapResult = 0;
int16_t buildRows = 0;
// 0x90 is a status that printerStatusReady counts as ready, so by default F7 goes on to
// printDescription.
uint8_t printerStatus = 0x90;
int printResult = 0;
bool legsFailed = false;
int quitReason = keyboardScriptEnded;
InputEndedHandler quitHandler = nullptr;

// Gives every variable the same value as its definition above, so each death-test case starts from
// the state a fresh process would have.
void reset() {
    calls.clear();
    echo = false;
    keys.clear();
    edits.clear();
    setModeResult = 1;
    config = VideoConfig{640, 480, 80, 30, 16, 18};
    loadResult = 0;
    setUpMapResult = 0;
    buildRows = 0;
    printerStatus = 0x90;
    printResult = 0;
    legsFailed = false;
    quitReason = keyboardScriptEnded;
    quitHandler = nullptr;
}

// A negative `from` counts as 0; rfind(prefix, 0) == 0 is a starts-with test, so find("setUpMap")
// matches "setUpMap(0.5015625,...)".
int find(const std::string& prefix, int from) {
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(calls.size()); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return i;
    return -1;
}

std::string dump() {
    std::string s;
    for (size_t i = 0; i < calls.size(); ++i)
        s += std::to_string(i) + ": " + calls[i] + "\n";
    return s;
}

}  // namespace fake

namespace {

// The format attribute lets the compiler check each call's arguments against its printf format.
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines longer than 511 characters are cut by vsnprintf; with echo set, the line and its newline
// go out in a single write to descriptor 2, so the child's lines reach the death test's captured
// stderr whole.
void record(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fake::calls.emplace_back(line);
    if (fake::echo) {
        const size_t n = std::strlen(line);
        // For a line of n = 20 the NUL at 20 becomes '\n' and 21 bytes are written; for a cut line
        // of n = 511 the last character at 510 is replaced and 511 bytes are written.
        line[n < sizeof line - 1 ? n : sizeof line - 2] = '\n';
        (void)!::write(2, line, n + 1 < sizeof line ? n + 1 : sizeof line - 1);
    }
}

// A null text gives "", and only trailing blanks go, so "  Van  " is recorded as "  Van".
std::string trimmedText(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

}  // namespace

// --- panel: text output ---------------------------------------------------------
int16_t currentAttr = 7;

// Null or empty text records nothing; attribute 0 keeps the current one, which is why currentAttr
// ends at 0xF4 after start-up.
void putText(int16_t column, int16_t row, int16_t attribute, const char* text) {
    if (text == nullptr || text[0] == '\0')
        return;
    if (attribute != 0)
        currentAttr = attribute;
    record("putText(%d,%d,%d,\"%s\")[%zu]", column, row, attribute, trimmedText(text).c_str(),
           std::strlen(text));
}

// The text is cut at printAtMaxChars whatever vsnprintf produced, and only non-empty text with a
// non-zero attribute changes currentAttr.
void printAt(int16_t column, int16_t row, int16_t attribute, const char* format, ...) {
    char buffer[printAtBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    buffer[printAtMaxChars] = '\0';
    if (buffer[0] != '\0' && attribute != 0)
        currentAttr = attribute;
    record("printAt(%d,%d,%d,\"%s\")[%zu]", column, row, attribute, trimmedText(buffer).c_str(),
           std::strlen(buffer));
}

void scrollPanel(int16_t lines, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    record("scrollPanel(%d,%d,%d,%d,%d)", lines, left, top, right, bottom);
}

// --- panel: keyboard and entry field ------------------------------------------
void setInputEndedHandler(InputEndedHandler handler) {
    fake::quitHandler = handler;
    record("setInputEndedHandler");
}

// With no keys left, the installed handler runs first and, in the shell, ends the process after
// its clean-up; if no handler is installed, or it returns, 27 (Esc) is given.
int16_t readKey() {
    if (fake::keys.empty() && fake::quitHandler != nullptr) {
        record("input ended");
        fake::quitHandler(fake::quitReason);
    }
    int16_t key = 27;
    if (!fake::keys.empty()) {
        key = fake::keys.front();
        fake::keys.pop_front();
    }
    record("readKey=%d", key);
    return key;
}

// The result buffer is written only for key 13 with non-empty text, capped at 60 bytes; otherwise
// the caller's text stays as it was.
int16_t editPlaceName(int16_t column, int16_t row, int16_t width, const char* initial, char* result) {
    if (fake::edits.empty() && fake::quitHandler != nullptr) {
        record("input ended");
        fake::quitHandler(fake::quitReason);
    }
    fake::Edit e{27, ""};
    if (!fake::edits.empty()) {
        e = fake::edits.front();
        fake::edits.pop_front();
    }
    record("editPlaceName(%d,%d,%d,\"%s\")=%d", column, row, width, initial, e.key);
    if (e.key == 13 && !e.text.empty())
        std::snprintf(result, 60, "%s", e.text.c_str());
    return e.key;
}

// --- screen: graphics -----------------------------------------------------------------
int16_t setVideoMode(int16_t mode) {
    // Only the highest graphics mode uses setModeResult; any other mode, such as the restore to -1
    // in the clean-up, succeeds.
    record("setVideoMode(%d)", mode);
    return mode == modeHighestGraphics ? fake::setModeResult : 1;
}

const char* videoModeRefusal() {
    return "no display in this test";
}

void getVideoConfig(VideoConfig* config) {
    record("getVideoConfig");
    *config = fake::config;
}

// Background goes in the high nibble, foreground in the low one: makeAttr(15, 4) gives 0xF4.
int16_t makeAttr(int16_t background, int16_t foreground) {
    return static_cast<int16_t>(foreground | (background << 4));
}

void setColor(int16_t colour) {
    record("setColor(%d)", colour);
}

void rectangle(bool filled, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    record("rectangle(%s,%d,%d,%d,%d)", filled ? "fill" : "outline", x1, y1, x2, y2);
}

// --- map: view, border, routes, intro ------------------------------------------------
int showIntroPage(const VideoConfig& config) {
    record("showIntroPage(%d,%d)", config.width, config.height);
    return 0;
}

int setUpMap(double left, double top, double right, double bottom) {
    record("setUpMap(%.7f,%.7f,%.7f,%.7f)", left, top, right, bottom);
    return fake::setUpMapResult;
}

int drawMap(double left, double top, double right, double bottom) {
    record("drawMap(%.7f,%.7f,%.7f,%.7f)", left, top, right, bottom);
    return 0;
}

// The exit tests expect plain "shutDownMap", so the table must already be freed when it runs.
void shutDownMap() {
    // Whether the description table is still held shows the clean-up order.
    record("shutDownMap%s", descriptionTable != nullptr ? " (table held)" : "");
}

int drawBorder() {
    record("drawBorder");
    return 0;
}

// At most 8 stops are listed, up to and including the first noNode, which the int16_t cast shows
// as -1: "[9,7,-1]".
int storeRoute(int16_t slot, const NodeId* stops, int16_t routeColor, int16_t labelColor) {
    std::string list;
    for (int i = 0; i < 8; ++i) {
        list += std::to_string(static_cast<int>(static_cast<int16_t>(stops[i])));
        if (stops[i] == noNode)
            break;
        list += ",";
    }
    record("storeRoute(%d,[%s],%d,%d)", slot, list.c_str(), routeColor, labelColor);
    return 0;
}

int releaseRoute(int16_t slot) {
    record("releaseRoute(%d)", slot);
    return 0;
}

bool routeLegsFailed() {
    return fake::legsFailed;
}

// Records nothing, so no test sees a settings problem in the call list.
void reportSettingsProblem(const char*) {}

// --- network and names -------------------------------------------------------------
int16_t loadNetworkData(int16_t mask) {
    // Mask 0 is the unload step of every clean-up and always succeeds; only non-zero masks return
    // loadResult.
    record("loadNetworkData(%d)", mask);
    return mask == 0 ? 0 : fake::loadResult;
}

// "Amsterdam" gives 9 and "Utrecht" gives 7, the NodeIds the trip tests expect in
// buildDescription(9,7,...).
NodeId nodeOfPlaceText(const char* text) {
    // A stand-in numbering: the text's length.
    const NodeId node = static_cast<NodeId>(std::strlen(text));
    record("nodeOfPlaceText(\"%s\")=%d", text, node);
    return node;
}

// --- description ---------------------------------------------------------------------
DescriptionRow* descriptionTable = nullptr;
double distanceDivisor = 1.0;

// NodeIds are printed as int16_t, so an unset noNode shows as -1, as in
// "buildDescription(-1,-1,0)".
int16_t buildDescription(NodeId from, NodeId to, int16_t mode) {
    record("buildDescription(%d,%d,%d)=%d", static_cast<int16_t>(from), static_cast<int16_t>(to), mode,
           fake::buildRows);
    return fake::buildRows;
}

void drawDescriptionRow(int16_t line, int16_t row, bool locationOnly) {
    record("drawDescriptionRow(%d,%d,%s)", line, row, locationOnly ? "short" : "long");
}

int printDescription(NodeId from, NodeId to, int16_t rowCount) {
    record("printDescription(%d,%d,%d)=%d", static_cast<int16_t>(from), static_cast<int16_t>(to), rowCount,
           fake::printResult);
    return fake::printResult;
}

// --- platform --------------------------------------------------------------------------

uint8_t printerPortStatus() {
    record("printerPortStatus=%d", fake::printerStatus);
    return fake::printerStatus;
}

// Always succeeds; it is recorded so that every way out can be seen to flush the printer port
// last.
int printerPortFlush() {
    record("printerPortFlush");
    return 0;
}

}  // namespace zwr
