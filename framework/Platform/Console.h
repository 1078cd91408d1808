#pragma once
// Console text colour, as Windows console attributes (0x02 green, 0x0C light
// red, 0x0E yellow, 0x07 light grey).

namespace QX {
namespace os {

// Changes the colour of what follows on standard output; does nothing when
// standard output is not a terminal, so files and pipes never get escapes.
void setConsoleColor(int attribute);
int getConsoleColor();

} // namespace os
} // namespace QX
