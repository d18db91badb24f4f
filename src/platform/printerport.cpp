// The first parallel printer port as a byte sink: a file or device path, a
// command the bytes are piped to, or the system's default printer through lp.
#include "platform/printerport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t statusReady = printerNotBusy | printerSelected;  // 0x90

enum class Sink { none, file, pipe };

struct PrinterPort {
    Sink sink = Sink::none;
    std::FILE* stream = nullptr;
    bool failed = false;  // the sink could not be opened or written
    bool absent = false;  // no printer configured and no default printer
    bool exitHookSet = false;
};

PrinterPort port;

// Whether the print system has a default destination (`lpstat -d` names one).
bool haveDefaultPrinter() {
    std::FILE* p = popen("lpstat -d 2>/dev/null", "r");
    if (!p)
        return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, p))
        if (std::strstr(line, "system default destination:"))
            found = true;
    pclose(p);
    return found;
}

void flushAtExit() {
    printerPortFlush();
}

// Opens the sink of the current job if it is not open yet. 0 when open.
int openSink() {
    if (port.stream)
        return 0;
    if (port.failed || port.absent)
        return -1;
    const char* setting = std::getenv("ZWR_PRINTER");
    const char* command = nullptr;
    if (setting && *setting) {
        if (setting[0] == '|') {
            command = setting + 1;
            if (!*command) {
                port.failed = true;
                return -1;
            }
        } else {
            port.stream = std::fopen(setting, "ab");
            if (!port.stream) {
                port.failed = true;
                return -1;
            }
            port.sink = Sink::file;
        }
    } else if (haveDefaultPrinter()) {
        command = "lp -s";
    } else {
        port.absent = true;
        return -1;
    }
    if (command) {
        // A command that ends early must not take the planner down with it.
        std::signal(SIGPIPE, SIG_IGN);
        std::fflush(nullptr);
        port.stream = popen(command, "w");
        if (!port.stream) {
            port.failed = true;
            return -1;
        }
        port.sink = Sink::pipe;
    }
    if (!port.exitHookSet) {
        std::atexit(flushAtExit);
        port.exitHookSet = true;
    }
    return 0;
}

}  // namespace

// The port is ready when its sink can take bytes: a path is opened now (so a
// path that cannot be opened reports an I/O error), a command is started only
// by the first byte, so that checking the port prints no empty job.
uint8_t printerPortStatus() {
    if (port.stream)
        return port.failed ? printerIoError : statusReady;
    port.failed = false;  // a sink that failed or was missing before is tried afresh
    port.absent = false;
    const char* setting = std::getenv("ZWR_PRINTER");
    if (setting && *setting) {
        if (setting[0] == '|')
            return setting[1] ? statusReady : printerIoError;
        return openSink() == 0 ? statusReady : printerIoError;
    }
    return haveDefaultPrinter() ? statusReady : printerTimeOut;
}

uint8_t printerPortWrite(uint8_t byte) {
    if (openSink() != 0)
        return port.failed ? printerIoError : printerTimeOut;
    if (port.failed)
        return printerIoError;  // the job is lost; keep the bytes away
    if (std::fputc(byte, port.stream) == EOF)
        port.failed = true;
    return port.failed ? printerIoError : statusReady;
}

void printerPortFlush() {
    if (port.stream) {
        if (port.sink == Sink::pipe)
            pclose(port.stream);
        else
            std::fclose(port.stream);
    }
    port.stream = nullptr;
    port.sink = Sink::none;
    port.failed = false;
    port.absent = false;
}
