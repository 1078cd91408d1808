#include "Console.h"

#include <windows.h>

#include <cstdio>

namespace QX {
namespace os {

void setConsoleColor(int attribute)
{
    // What the runtime still buffers belongs to the colour in force before.
    fflush(stdout);
    // Refused (and harmless) when standard output is a file or a pipe.
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(attribute));
}

int getConsoleColor()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0x07;
    return info.wAttributes;
}

} // namespace os
} // namespace QX
