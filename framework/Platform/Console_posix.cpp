// Windows console attributes rendered as ANSI escapes on a terminal.
#include "Console.h"

#include <atomic>
#include <cstdio>

#include <unistd.h>

namespace QX {
namespace os {

namespace {

constexpr int kLightGrey = 0x07; // the console's default: rendered as a reset

std::atomic<int> g_attribute{kLightGrey};

bool stdoutIsTerminal()
{
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

// Windows orders the colour bits blue, green, red; ANSI red, green, blue.
int ansiColourIndex(int bits)
{
    return ((bits & 0x4) ? 1 : 0) | ((bits & 0x2) ? 2 : 0) | ((bits & 0x1) ? 4 : 0);
}

} // namespace

void setConsoleColor(int attribute)
{
    g_attribute = attribute;
    if (!stdoutIsTerminal())
        return;
    if (attribute == kLightGrey) {
        fputs("\x1b[0m", stdout);
        return;
    }
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x0F;
    const int fgCode = ((fg & 0x8) ? 90 : 30) + ansiColourIndex(fg);
    // A black background is left to the terminal's own.
    if (bg == 0)
        std::printf("\x1b[0;%dm", fgCode);
    else
        std::printf("\x1b[0;%d;%dm", fgCode, ((bg & 0x8) ? 100 : 40) + ansiColourIndex(bg));
}

int getConsoleColor()
{
    return g_attribute;
}

} // namespace os
} // namespace QX
