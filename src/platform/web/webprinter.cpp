// The printer port of the web page: the bytes of a printout are collected and,
// at the end of the job (the printout ends it after its form feed, the program
// at its end), handed to
// the page as UTF-8 text, which offers it as a download and prints it through
// the browser's print dialog. The page is always ready to print.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/printerport.h"

namespace zwr {

namespace {

std::string job;  // CP437 bytes of the current printout
bool exitHookSet = false;

// The printout as a text file: CP437 characters as UTF-8, the printer's
// "\n\r" line ends as "\n", the form feed that ends the page left out.
std::string printoutText(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (char b : bytes)
        if (b != '\r' && b != '\f')
            kept.push_back(b);
    return cp437ToUtf8(kept);
}

void flushAtExit() {
    printerPortFlush();
}

}  // namespace

EM_JS(void, webPrintoutReady, (const char* text, int length), {
    if (Module.zwrPrintout)
        Module.zwrPrintout(UTF8ToString(text, length));
});

uint8_t printerPortStatus() {
    return printerNotBusy | printerSelected;
}

uint8_t printerPortWrite(uint8_t byte) {
    if (!exitHookSet) {
        std::atexit(flushAtExit);
        exitHookSet = true;
    }
    job.push_back(static_cast<char>(byte));
    return printerNotBusy | printerSelected;
}

// Handing the text to the page cannot fail, so a printout is never lost here.
int printerPortFlush() {
    if (job.empty())
        return 0;
    std::string text = printoutText(job);
    job.clear();
    webPrintoutReady(text.data(), static_cast<int>(text.size()));
    return 0;
}

// The page names its download itself; the job title is not used.
void printerPortSetJobTitle(const char*) {}

}  // namespace zwr
