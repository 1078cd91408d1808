#pragma once
// QX_PRINTF(fmtIndex, firstArg): lets the compiler check a printf-style
// function's arguments against its format. MinGW builds format with its C99
// stdio, whose conversions are those of glibc, so they are checked as such.

#if defined(__GNUC__) && defined(__MINGW32__) && !defined(__clang__)
#define QX_PRINTF(fmtIndex, firstArg) __attribute__((format(gnu_printf, fmtIndex, firstArg)))
#elif defined(__GNUC__)
#define QX_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define QX_PRINTF(fmtIndex, firstArg)
#endif
