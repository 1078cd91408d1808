#pragma once
// The list form the records of both libraries share: an int32 version word, an int32
// count and the elements. A count from the wire sizes nothing beyond what the
// bytes present can hold: a lying count only runs the decoder out of bytes.
#include "framework/base/Coder.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Every element of every list begins with at least one 4-byte word.
constexpr int kMinListElementBytes = 4;

// Room for the elements of a list of count, of which the bytes still in the
// queue can hold at most used / minBytes.
template <typename T>
void reserveElements(Coder& coder, int32_t count, std::vector<T>& out, int minBytes)
{
    if (count <= 0 || !coder.isValid() || coder.queue() == nullptr)
        return;
    const size_t fit = static_cast<size_t>(coder.queue()->usedBytes() / std::max(minBytes, 1));
    out.reserve(out.size() + std::min(static_cast<size_t>(count), fit));
}

// Decodes count elements, each into a zero-initialised T in place at the end
// of out. Stops at the first failure, keeping nothing of the failed element;
// a count of 0 or below reads nothing.
template <typename T, typename DecodeElement>
bool decodeElements(Coder& coder, int32_t count, std::vector<T>& out, DecodeElement decodeElement,
                    int minBytes = kMinListElementBytes)
{
    reserveElements(coder, count, out, minBytes);
    for (int32_t i = 0; i < count && coder.isValid(); ++i) {
        out.emplace_back();
        decodeElement(coder, out.back());
        if (!coder.isValid()) {
            out.pop_back();
            break;
        }
    }
    return coder.isValid();
}

// Appends to out, which is not cleared first.
template <typename T, typename DecodeElement>
bool decodeList(Coder& coder, std::vector<T>& out, DecodeElement decodeElement, int minBytes = kMinListElementBytes)
{
    int32_t version = 0;
    int32_t count = 0;
    coder.decode(version);
    coder.decode(count);
    return decodeElements(coder, count, out, decodeElement, minBytes);
}

template <typename T, typename EncodeElement>
bool encodeList(Coder& coder, const std::vector<T>& in, EncodeElement encodeElement)
{
    coder.encode(int32_t{0});
    coder.encode(static_cast<int32_t>(in.size()));
    for (const T& element : in) {
        if (!coder.isValid())
            break;
        encodeElement(coder, element);
    }
    return coder.isValid();
}
