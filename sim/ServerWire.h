#pragma once
// What the simulated protocols share: how parsing the bytes at the front of a
// connection's stream ends, and the greeting that some servers send first.
#include "sim/ByteWriter.h"

#include <cstdint>
#include <string>

namespace sim {

enum class ParseResult { kIncomplete, kParsed, kUnknown };

// int32 version 1, string time, string randomSequence; no message code.
inline std::string greeting(const std::string& time = "20240101 09:30:00", const std::string& randomSequence = "sim")
{
    ByteWriter w;
    w.i32(1).text(time).text(randomSequence);
    return w.bytes();
}

// A message of version 1 and the given code with no body: what a test sends
// as a code the client does not know, or as a reply without fields.
inline std::string headerOnly(int32_t code)
{
    ByteWriter w;
    w.i32(1).i32(code);
    return w.bytes();
}

} // namespace sim
