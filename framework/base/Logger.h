#pragma once
// Levelled, coloured log lines to the console and to the log file.
// Texts are written byte for byte (GBK for this system's Chinese texts).
// Only the fmt argument is ever a format: a foreign text is logged as the
// argument of "%s", never as fmt.

#include "framework/Platform/PrintfFormat.h"

// "logfile": opens (truncates) the named file as the log file, closing the
// previous one; a file that cannot be opened leaves console-only logging.
void logConfig(const char* option, const char* value);
void logDebug(const char* fmt, ...) QX_PRINTF(1, 2);
void logError(const char* fmt, ...) QX_PRINTF(1, 2);
void logAlert(const char* fmt, ...) QX_PRINTF(1, 2);
void logPrint(const char* fmt, ...) QX_PRINTF(1, 2);

// Lower-level pieces, exposed for the writers and their tests.
void logWrite(const char* text); // caller holds the log mutex
void logTimestamp(char* buf, int size);
// The timestamp of the given local time (month 1..12), as logTimestamp writes it.
void logFormatTimestamp(char* buf, int size, int year, int month, int day, int hour, int minute, int second);
int parseHex(const char* s, int n);
