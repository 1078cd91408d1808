#pragma once
// Field steps shared by the record codecs of both libraries: character-array
// fields and enumerations. A character-array field of N bytes holds at most N-1
// bytes of text and a NUL, whatever the server sends.
#include "framework/base/Coder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The wire text of a character-array field: its bytes up to the first NUL,
// never more than the field's size (a field without NUL is sent whole).
std::string fixedText(const char* field, size_t size);

// Fills a character-array field from a received text: the bytes before the
// text's first NUL, cut to size - 1, and NULs to the end of the field.
void copyFixedText(const std::string& text, char* field, size_t size);

// The length of a character-array field's text: up to its first NUL, never
// more than the field's size.
inline size_t fixedTextLength(const char* field, size_t size)
{
    const void* nul = std::memchr(field, '\0', size);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : size;
}

template <size_t N>
void encodeText(Coder& coder, const char (&field)[N])
{
    coder.encodeText(field, fixedTextLength(field, N));
}

template <size_t N>
void decodeText(Coder& coder, char (&field)[N])
{
    coder.decodeText(field, N);
}

// Enumerations travel as int32 and keep any value, known or not.
template <typename Enum>
void encodeEnum(Coder& coder, Enum value)
{
    coder.encode(static_cast<int32_t>(value));
}

template <typename Enum>
void decodeEnum(Coder& coder, Enum& value)
{
    int32_t raw = static_cast<int32_t>(value);
    coder.decode(raw);
    value = static_cast<Enum>(raw);
}

// Every record begins with its own version word.
inline int32_t decodeVersion(Coder& coder)
{
    int32_t version = 0;
    coder.decode(version);
    return version;
}

// The two ways a record's field steps can read: through the coder
// (CoderFields), or in place ahead of the queue's read position
// (FieldsAhead). A decoder written once over either, as
//     template <typename Fields> bool getX(Fields& fields, X& x),
// reads through decodeAhead().
class CoderFields {
public:
    explicit CoderFields(Coder& coder) : m_coder(coder) {}
    // Numbers, in order.
    template <typename... T>
    void get(T&... v)
    {
        (m_coder.decode(v), ...);
    }
    template <size_t N>
    void getText(char (&field)[N])
    {
        decodeText(m_coder, field);
    }
    bool ok() const { return m_coder.isValid(); }

private:
    Coder& m_coder;
};

namespace field_codec {

// 64 bytes of 0xFF, then 64 zeros: read from (64 - n) on, it keeps the first
// n bytes of a field of up to 64 and clears the rest.
struct KeepWindow {
    static constexpr size_t kHalf = 64;
    alignas(64) unsigned char bytes[2 * kHalf];
};
constexpr KeepWindow makeKeepWindow()
{
    KeepWindow window{};
    for (size_t i = 0; i < KeepWindow::kHalf; ++i)
        window.bytes[i] = 0xFF;
    return window;
}
inline constexpr KeepWindow kKeepWindow = makeKeepWindow();

#if defined(__SSE2__)
constexpr bool kCopiesByChunks = true;
// Copies Chunks * 16 bytes from src to field, each ANDed with keep's byte at
// its place; true when a kept byte (keep's 0xFF) is a NUL.
template <size_t Chunks>
inline bool copyKept(char* field, const char* src, const unsigned char* keep)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i nuls = zero;
    for (size_t j = 0; j < Chunks; ++j) {
        const __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * j));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16 * j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(field + 16 * j), _mm_and_si128(word, mask));
        nuls = _mm_or_si128(nuls, _mm_and_si128(_mm_cmpeq_epi8(word, zero), mask));
    }
    return _mm_movemask_epi8(nuls) != 0;
}
#else
constexpr bool kCopiesByChunks = false; // texts go byte by byte
template <size_t Chunks>
inline bool copyKept(char*, const char*, const unsigned char*)
{
    return true;
}
#endif

} // namespace field_codec

// Fields read in place from the bytes ahead of a coder's queue, before the
// ring wraps, with a cursor of its own, as a plain reader would: for the
// records that arrive by the thousand a second. The steps are those of
// Coder (a text is cut to its field as decodeText cuts it); the first step
// that finds its bytes short fails, leaving its fields and the queue
// untouched.
class FieldsAhead {
public:
    explicit FieldsAhead(Coder& coder) : m_coder(coder)
    {
        int length = 0;
        if (coder.isValid() && coder.queue() != nullptr)
            m_begin = coder.queue()->ahead(&length);
        m_next = m_begin;
        m_end = m_begin != nullptr ? m_begin + length : nullptr;
        m_ok = m_begin != nullptr;
    }
    FieldsAhead(const FieldsAhead&) = delete;
    FieldsAhead& operator=(const FieldsAhead&) = delete;

    // Numbers, in order, under one bounds check: when their bytes are
    // short none is read (the coder reads the record again from its start).
    template <typename... T>
    void get(T&... v)
    {
        static_assert(((std::is_same_v<T, int32_t> || std::is_same_v<T, double>)&&...), "wire numbers only");
        constexpr std::ptrdiff_t kBytes = (static_cast<std::ptrdiff_t>(sizeof(T)) + ...);
        if (m_end - m_next < kBytes) {
            fail();
            return;
        }
        ((std::memcpy(&v, m_next, sizeof v), m_next += sizeof v), ...);
    }
    template <size_t N>
    void getText(char (&field)[N])
    {
        int32_t length = 0;
        // A length of 0 or less is an empty text, and never short.
        if (!take(&length, sizeof length) || length > m_end - m_next) {
            fail();
            return;
        }
        const size_t kept = static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(N - 1)));
        if (m_end - m_next >= static_cast<std::ptrdiff_t>(N))
            fillFieldByChunks(field, m_next, kept);
        else
            fillFieldByBytes(field, m_next, kept);
        m_next += std::max<int32_t>(length, 0);
    }
    bool ok() const { return m_ok; }
    // Takes the bytes read from the queue.
    void consume() { m_coder.queue()->takeAhead(static_cast<int>(m_next - m_begin)); }

private:
    // The field takes the kept bytes at src up to the first NUL among them,
    // and NULs to its end.
    template <size_t N>
    static void fillFieldByBytes(char (&field)[N], const char* src, size_t kept)
    {
        std::memset(field, 0, N);
        // Texts are a few bytes: a loop beats the calls of memchr and memcpy.
        for (size_t i = 0; i < kept && src[i] != '\0'; ++i)
            field[i] = src[i];
    }
    // The same, sixteen bytes at a time, for a field whose whole width can be
    // read at src: the kept bytes are masked through the keep window, and the
    // zero bytes among them say whether the text holds a NUL (rare; then byte
    // by byte). No byte loop and no call otherwise: every text of every tick
    // comes through here.
    template <size_t N>
    static void fillFieldByChunks(char (&field)[N], const char* src, size_t kept)
    {
        if constexpr (!field_codec::kCopiesByChunks || N % 16 != 0 || N > field_codec::KeepWindow::kHalf) {
            fillFieldByBytes(field, src, kept);
        } else {
            // kept < N: the window's start lies inside its first half.
            const unsigned char* const keep = field_codec::kKeepWindow.bytes + field_codec::KeepWindow::kHalf - kept;
            if (field_codec::copyKept<N / 16>(field, src, keep))
                fillFieldByBytes(field, src, kept); // cut at the NUL
        }
    }

    // A failed step leaves no byte ahead, so that every later step, each of
    // which reads at least one, fails too without looking at m_ok.
    void fail()
    {
        m_ok = false;
        m_end = m_next;
    }
    bool take(void* out, int n)
    {
        if (m_end - m_next < n)
            return false;
        std::memcpy(out, m_next, static_cast<size_t>(n));
        m_next += n;
        return true;
    }

    Coder& m_coder;
    const char* m_begin = nullptr;
    const char* m_next = nullptr;
    const char* m_end = nullptr;
    bool m_ok = false;
};

// Runs steps(fields) in place when the record lies whole ahead; otherwise
// (wrapped around the ring, or not complete yet) again from the record's
// start through the coder, whose steps write every field the first attempt
// wrote once more, so the record ends as the coder alone would leave it.
template <typename Steps>
bool decodeAhead(Coder& coder, Steps steps)
{
    {
        FieldsAhead ahead(coder);
        if (steps(ahead)) {
            ahead.consume();
            return true;
        }
    }
    CoderFields fields(coder);
    return steps(fields);
}
