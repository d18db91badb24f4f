// The first parallel printer port. On Linux the port is a byte sink chosen by
// ZWR_PRINTER: a path (bytes appended to that file or device) or "|command"
// (bytes piped to the command). Unset: piped to `lp` when the system has a
// default printer, else the port reports not ready.
#pragma once
#include <cstdint>

// Status bits: 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 6 acknowledge, 7 not busy.
constexpr uint8_t printerTimeOut = 0x01;
constexpr uint8_t printerIoError = 0x08;
constexpr uint8_t printerSelected = 0x10;
constexpr uint8_t printerOutOfPaper = 0x20;
constexpr uint8_t printerAcknowledge = 0x40;
constexpr uint8_t printerNotBusy = 0x80;

uint8_t printerPortStatus();
// Sends one byte; returns the status after the write.
uint8_t printerPortWrite(uint8_t byte);
// Ends the current job (closes the pipe or file so the job is printed).
// Called after a form feed and at exit.
void printerPortFlush();
