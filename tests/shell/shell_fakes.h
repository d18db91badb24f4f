// Stand-ins for every operation the shell calls in the other subsystems, so
// that the start-up, the fatal exit and the main loop can be driven key by key
// in-process and every call they make is seen in order.
//
// Each call is appended to fake::calls as one line, e.g.
//   setVideoMode(-3)   printAt(0,29,244,"Initialisatie")[80]   readKey=27
// (printAt and putText give the text with trailing blanks removed and its
// full length in brackets). With fake::echo set, each line also goes straight
// to file descriptor 2, which is how death tests (the program ends through
// exit) see the calls of the child.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "panel/entryfield.h"
#include "platform/keyboard.h"
#include "screen/graphics.h"

namespace zwr {

namespace fake {

struct Edit {
    int16_t key;       // result of editPlaceName
    std::string text;  // written into the result buffer when key is 13 and text is not empty
};

extern std::vector<std::string> calls;
extern bool echo;

extern std::deque<int16_t> keys;  // results of readKey
extern std::deque<Edit> edits;    // results of editPlaceName
extern int16_t setModeResult;     // setVideoMode(highest) result
extern VideoConfig config;        // what getVideoConfig gives
extern int16_t loadResult;        // loadNetworkData(31) result
extern int setUpMapResult;
extern int16_t buildRows;  // buildDescription result
extern uint8_t printerStatus;
extern int printResult;  // printDescription result (0 delivered, -1 lost)
extern bool legsFailed;  // routeLegsFailed result
// readKey with no keys left, and editPlaceName with no edits left, call the
// installed input-ended handler with this reason, as the platform does when
// its input ends (keyboardScriptEnded by default). Without a handler they
// give 27.
extern int quitReason;
// The handler the shell installed with setInputEndedHandler.
extern InputEndedHandler quitHandler;

// Back to the defaults: a VGA configuration, everything succeeds, no keys.
void reset();
// Index of the first call at or after `from` that starts with `prefix`; -1 if none.
int find(const std::string& prefix, int from = 0);
// All calls as one text, for failure messages.
std::string dump();

}  // namespace fake

}  // namespace zwr
