#pragma once
// The list form the records of both libraries share: an int32 version word, an int32
// count and the elements. A count from the wire sizes nothing: elements are
// appended one by one as they decode, so a lying count only runs the decoder
// out of bytes.
#include "framework/base/Coder.h"

#include <cstdint>
#include <utility>
#include <vector>

// Decodes count elements, each into a zero-initialised T, and appends those
// that decoded whole. Stops at the first failure, appending nothing of the
// failed element; a count of 0 or below reads nothing.
template <typename T, typename DecodeElement>
bool decodeElements(Coder& coder, int32_t count, std::vector<T>& out, DecodeElement decodeElement)
{
    for (int32_t i = 0; i < count && coder.isValid(); ++i) {
        T element{};
        decodeElement(coder, element);
        if (!coder.isValid())
            break;
        out.push_back(std::move(element));
    }
    return coder.isValid();
}

// Appends to out, which is not cleared first.
template <typename T, typename DecodeElement>
bool decodeList(Coder& coder, std::vector<T>& out, DecodeElement decodeElement)
{
    int32_t version = 0;
    int32_t count = 0;
    coder.decode(version);
    coder.decode(count);
    return decodeElements(coder, count, out, decodeElement);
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

