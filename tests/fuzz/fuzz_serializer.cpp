// Feeds arbitrary bytes to a receive queue and decodes them as a sequence of
// typed fields chosen by the input, one message per transaction, committed
// or rolled back. Every decoded value, the sticky failure and the bytes left
// in the queue are checked against a plain byte model of the stream.
#include "tests/fuzz/FuzzCheck.h"
#include "framework/base/Coder.h"
#include "framework/base/NetSerializer.h"
#include "framework/base/RingQueue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The bytes a transaction may still consume, front first.
class Stream {
public:
    explicit Stream(const std::deque<char>& bytes) : m_bytes(bytes) {}

    bool take(void* out, size_t n)
    {
        if (m_at + n > m_bytes.size())
            return false;
        char* dst = static_cast<char*>(out);
        for (size_t i = 0; i < n; ++i)
            dst[i] = m_bytes[m_at + i];
        m_at += n;
        return true;
    }
    size_t left() const { return m_bytes.size() - m_at; }
    size_t consumed() const { return m_at; }

private:
    const std::deque<char>& m_bytes;
    size_t m_at = 0;
};

enum Field : uint8_t { Int32, Int64, Double, String, Raw, FieldCount };

template <typename T, typename Decoder>
void checkFixed(Decoder& coder, Stream& model, bool& ok)
{
    T got;
    std::memset(&got, 0x5a, sizeof got);
    T before = got;
    coder.decode(got);
    T want = before;
    if (ok)
        ok = model.take(&want, sizeof want);
    CHECK(coder.isValid() == ok);
    CHECK(std::memcmp(&got, &want, sizeof got) == 0);
}

template <typename Decoder>
void checkString(Decoder& coder, Stream& model, bool& ok)
{
    std::string got = "untouched";
    coder.decode(got);
    std::string want = "untouched";
    if (ok) {
        int32_t size = 0;
        ok = model.take(&size, sizeof size);
        if (ok && size < 1) {
            want.clear();
        } else if (ok && static_cast<size_t>(size) > model.left()) {
            ok = false;
        } else if (ok) {
            want.assign(static_cast<size_t>(size), '\0');
            model.take(&want[0], want.size());
        }
    }
    CHECK(coder.isValid() == ok);
    CHECK(got == want);
}

void checkRaw(NetSerializer& serializer, Stream& model, bool& ok, int len)
{
    std::vector<char> got(static_cast<size_t>(len) + 1, '\x5a');
    std::vector<char> want = got;
    serializer.decode(got.data(), len);
    if (ok) {
        ok = model.take(want.data(), static_cast<size_t>(len));
        if (ok && len == 0)
            want[0] = '\0';
    }
    CHECK(serializer.isValid() == ok);
    CHECK(got == want);
}

// Decodes one message's fields through a Coder or, to reach the raw-byte
// operation too, through a bare NetSerializer.
template <typename Decoder>
void decodeFields(FuzzedDataProvider& in, Decoder& decoder, Stream& model)
{
    bool ok = true;
    const int fields = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < fields; ++i) {
        switch (static_cast<Field>(in.ConsumeIntegralInRange<int>(0, FieldCount - 1))) {
        case Int32: checkFixed<int32_t>(decoder, model, ok); break;
        case Int64: checkFixed<int64_t>(decoder, model, ok); break;
        case Double: checkFixed<double>(decoder, model, ok); break;
        case String: checkString(decoder, model, ok); break;
        case Raw:
            if constexpr (std::is_same_v<Decoder, NetSerializer>)
                checkRaw(decoder, model, ok, in.ConsumeIntegralInRange<int>(0, 64));
            break;
        default: break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // A small queue reaches wrap-around and full-queue refusals quickly.
    const int capacity = in.ConsumeBool() ? 49152 : in.ConsumeIntegralInRange<int>(2, 300);
    RingQueue queue(capacity);
    std::deque<char> committed;

    while (in.remaining_bytes() > 0) {
        // Bytes arrive in pieces of any size, as the socket delivers them.
        const std::vector<char> chunk = in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 64));
        {
            RingQueueTransaction tx(queue);
            const bool fits = static_cast<int>(committed.size() + chunk.size()) <= capacity - 1;
            CHECK(queue.write(chunk.data(), static_cast<int>(chunk.size())) == fits);
            if (fits)
                committed.insert(committed.end(), chunk.begin(), chunk.end());
            tx.commitIf(fits);
        }

        // One message: a run of typed fields in one transaction.
        Stream model(committed);
        bool commit = false;
        {
            RingQueueTransaction tx(queue);
            bool valid = false;
            if (in.ConsumeBool()) {
                Coder coder(&queue);
                decodeFields(in, coder, model);
                valid = coder.isValid();
            } else {
                NetSerializer serializer(&queue);
                decodeFields(in, serializer, model);
                valid = serializer.isValid();
            }
            CHECK(queue.usedBytes() == static_cast<int>(model.left()));
            // A dispatcher commits exactly the valid messages; sometimes roll
            // a valid one back too, as a reader that changes its mind.
            commit = valid && in.ConsumeBool();
            tx.commitIf(commit);
        }
        if (commit)
            committed.erase(committed.begin(), committed.begin() + static_cast<std::ptrdiff_t>(model.consumed()));
        CHECK(queue.usedBytes() == static_cast<int>(committed.size()));
    }
    return 0;
}
