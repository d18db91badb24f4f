// The first parallel printer port. On Linux the port is a byte sink chosen by
// ZWR_PRINTER: a path (bytes appended to that file or device) or "|command"
// (bytes piped to the command's standard input). Unset: the system's default
// printer through the print system installed with printerPortUsePrintSystem
// (the planner installs libcups); without one the port reports not ready.
//
// The bytes written are code page 437, as the planner keeps its text. A path
// receives them as they are (an old parallel printer expects exactly these
// bytes); a command and the print system receive them in UTF-8.
// ZWR_PRINTER_ENCODING=utf-8 or cp437 chooses either way for every sink.
// Control codes (line feed, carriage return, form feed) pass unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zwr {

// Status bits: 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 7 not busy. This port never sets bits 1, 2 and 6 (acknowledge).
constexpr uint8_t printerTimeOut = 0x01;
constexpr uint8_t printerIoError = 0x08;
constexpr uint8_t printerSelected = 0x10;
constexpr uint8_t printerOutOfPaper = 0x20;
constexpr uint8_t printerNotBusy = 0x80;

uint8_t printerPortStatus();
// Sends one byte; returns the status after the write.
uint8_t printerPortWrite(uint8_t byte);
// Ends the current job: the file is closed, the command's input is closed and
// its end awaited (for a bounded time), or the job is handed to the print
// system. 0 when every byte of the job was delivered (or there was no job),
// -1 when the job was lost in whole or in part: a write failed, the command
// could not start or ended with a non-zero status, the print system refused
// the job. Called after a form feed and at exit.
int printerPortFlush();

// The title of the next job (UTF-8), as the print system shows it in its
// queue; the job after it gets the default title again.
void printerPortSetJobTitle(const char* title);

// The system's default printer. Both functions are called from the planner's
// thread and return within a bounded time.
struct PrintSystem {
    // True when a default destination exists and accepts jobs.
    bool (*ready)();
    // Hands one job of UTF-8 plain text to the default destination; 0 when
    // the print system took the whole job, -1 otherwise.
    int (*submit)(const char* title, const char* text, size_t size);
};
// Installs (or, with nullptr, removes) the print system an unset ZWR_PRINTER
// uses. `system` must outlive its use.
void printerPortUsePrintSystem(const PrintSystem* system);

// How long printerPortFlush waits for a command to end (default 5000 ms). A
// command still running then is left to finish on its own: the job counts as
// handed over, and the command is reaped later without waiting.
void printerPortSetCommandWait(int milliseconds);
// Commands handed over that have not been reaped yet.
int printerPortRunningCommands();

}  // namespace zwr
