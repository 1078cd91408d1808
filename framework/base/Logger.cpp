#include "Logger.h"

#include "framework/Platform/Console.h"
#include "framework/Platform/Diagnostics.h"
#include "framework/Platform/Mutex.h"
#include "framework/Platform/Time.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// 8191 characters and the terminator.
constexpr int kBufSize = 8192;

// Kept as the system has always written them: June is "Jnu", October "Otc".
const char* const numMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jnu", "Jul", "Aug", "Sep", "Otc", "Nov", "Dec"};

const char* const numDay[60] = {"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11",
                                "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23",
                                "24", "25", "26", "27", "28", "29", "30", "31", "32", "33", "34", "35",
                                "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47",
                                "48", "49", "50", "51", "52", "53", "54", "55", "56", "57", "58", "59"};

// Built on first use, so that a line logged during another object's static
// initialisation finds it, and never destroyed: a thread that logs while the
// process exits (a callback reconnecting from `disconnected`) must not meet a
// dead mutex, whatever order the statics go down in.
QX::Mutex& logMutex()
{
    static QX::Mutex* const mutex = new QX::Mutex;
    return *mutex;
}

void logDiagnostic(const char* line)
{
    logError("%s", line);
}

// Built while the library loads, as the rest of the system expects; the
// platform layer reports through the logger from then on.
[[maybe_unused]] const bool g_logMutexCreated = (logMutex(), QX::os::setDiagnosticSink(&logDiagnostic), true);

// Guarded by logMutex(). A plain pointer, not an owning object, so that a
// line logged while statics are destroyed never meets a dead stream; the
// runtime closes it at exit, and logConfig closes any stream it replaces.
FILE* g_logFile = nullptr;

int wrapIndex(int value, int size)
{
    const int r = value % size;
    return r < 0 ? r + size : r;
}

// Writes a run of plain characters to the console and the file: the same
// bytes as one call per character, in one call per stream.
void putRun(const char* run, size_t n)
{
    if (n == 0)
        return;
    std::fwrite(run, 1, n, stdout);
    if (g_logFile)
        std::fwrite(run, 1, n, g_logFile);
}

void putOut(char c)
{
    putRun(&c, 1);
}

// logWrite without its flush: the escape-aware writing itself.
void writeText(const char* text)
{
    const char* run = text; // plain characters not yet written
    const char* p = text;
    for (; *p; ++p) {
        if (*p != '\\')
            continue;
        putRun(run, static_cast<size_t>(p - run));
        const char next = p[1];
        if (next == '\0') {
            run = ++p; // a backslash at the end is dropped
            break;
        }
        if (next == '#' && p[2] != '\0' && p[3] != '\0') {
            QX::os::setConsoleColor(parseHex(p + 2, 2));
            p += 3;
        } else if (next == 'n') {
            putOut('\n');
            p += 1;
        } else {
            putOut('\\');
            putOut(next);
            p += 1;
        }
        run = p + 1;
    }
    putRun(run, static_cast<size_t>(p - run));
}

void flushFile()
{
    if (g_logFile)
        std::fflush(g_logFile);
}

// Formats at most kBufSize - 1 characters: an over-long message is cut.
void formatMessage(char* buf, const char* fmt, va_list args) QX_PRINTF(2, 0);
void formatMessage(char* buf, const char* fmt, va_list args)
{
    buf[0] = '\0';
    if (fmt && std::vsnprintf(buf, kBufSize, fmt, args) < 0)
        buf[0] = '\0';
    buf[kBufSize - 1] = '\0';
}

void writeLine(const char* colour, const char* level, const char* fmt, va_list args) QX_PRINTF(3, 0);
void writeLine(const char* colour, const char* level, const char* fmt, va_list args)
{
    char buf[kBufSize];
    logTimestamp(buf, kBufSize);

    QX::MutexLock guard(logMutex());
    writeText(colour);
    writeText(buf);
    writeText(level);
    formatMessage(buf, fmt, args);
    writeText(buf);
    writeText("\\#07\n");
    // The whole line is in the file before the writer returns.
    flushFile();
}

} // namespace

void logConfig(const char* option, const char* value)
{
    if (!option || std::strcmp(option, "logfile") != 0) {
        logError("Log config error, unknow options %s", option ? option : "");
        return;
    }
    FILE* const opened = value ? std::fopen(value, "w") : nullptr;
    FILE* replaced = nullptr;
    {
        QX::MutexLock guard(logMutex());
        replaced = g_logFile;
        g_logFile = opened;
    }
    // No writer can still hold the old stream: they use it under the mutex.
    if (replaced)
        std::fclose(replaced);
}

void logDebug(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeLine("\\#02", " [DEBUG] - ", fmt, args);
    va_end(args);
}

void logError(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeLine("\\#0C", " [ERROR] - ", fmt, args);
    va_end(args);
}

void logAlert(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeLine("\\#0E", " [ALERT] - ", fmt, args);
    va_end(args);
}

void logPrint(const char* fmt, ...)
{
    char buf[kBufSize];
    va_list args;
    va_start(args, fmt);
    formatMessage(buf, fmt, args);
    va_end(args);

    QX::MutexLock guard(logMutex());
    logWrite(buf);
}

void logWrite(const char* text)
{
    writeText(text);
    flushFile();
}

void logTimestamp(char* buf, int size)
{
    const QX::os::LocalTime t = QX::os::localTime();
    logFormatTimestamp(buf, size, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void logFormatTimestamp(char* buf, int size, int year, int month, int day, int hour, int minute, int second)
{
    if (size <= 0)
        return;
    std::snprintf(buf, static_cast<size_t>(size), "<%4d %s %s %s:%s:%s>", year, numMonth[wrapIndex(month - 1, 12)],
                  numDay[wrapIndex(day, 60)], numDay[wrapIndex(hour, 60)], numDay[wrapIndex(minute, 60)],
                  numDay[wrapIndex(second, 60)]);
}

int parseHex(const char* s, int n)
{
    int value = 0;
    for (int i = 0; i < n && s[i] != '\0'; ++i) {
        const char c = s[i];
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        value = value * 16 + digit;
    }
    return value;
}
