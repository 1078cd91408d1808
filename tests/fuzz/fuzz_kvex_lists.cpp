// Feeds arbitrary bytes to every trading list decoder, as a reply body read
// from a receive queue. Whatever arrives, a decode never overruns a field,
// leaves every character-array field NUL-terminated, never appends more
// elements than the bytes could hold, and a failed decode rolls the queue
// back to exactly what it held.
#include "tests/fuzz/TradingRecordChecks.h"
#include "framework/base/Coder.h"
#include "framework/base/RingQueue.h"
#include "kvex/RecordCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Records without texts hold nothing to check.
template <typename T>
void check(const T&)
{
}

namespace {

constexpr int kQueueSize = 49152;

// Every element takes at least one int32 off the wire.
template <typename T, typename Decode>
void run(RingQueue& queue, int fed, Decode decode)
{
    std::vector<T> out;
    bool ok = false;
    {
        RingQueueTransaction transaction(queue);
        Coder coder(&queue);
        decode(coder, out);
        ok = coder.isValid();
        transaction.commitIf(ok);
    }
    CHECK(out.size() <= static_cast<size_t>(fed) / 4);
    if (!ok)
        CHECK(queue.usedBytes() == fed);
    for (const T& element : out)
        check(element);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    if (size > static_cast<size_t>(kQueueSize - 1))
        size = kQueueSize - 1;

    RingQueue queue(kQueueSize);
    queue.lock();
    queue.write(data, static_cast<int>(size));
    queue.unlock(false);
    const int fed = queue.usedBytes();

    switch (selector % 12) {
    case 0: run<AddressInfo>(queue, fed, kvex::decodeAddressInfoVector); break;
    case 1: run<Authority>(queue, fed, kvex::decodeAuthorityVector); break;
    case 2: run<int32_t>(queue, fed, kvex::decodeLongVector); break;
    case 3: run<OrderList>(queue, fed, kvex::decodeOrderListVector); break;
    case 4: run<PositionStruct>(queue, fed, kvex::decodePositionStructVector); break;
    case 5: run<DeliveryOrderStruct>(queue, fed, kvex::decodeDeliveryOrderStructVector); break;
    case 6: run<RQPostionStruct>(queue, fed, kvex::decodeRQPostionStructVector); break;
    case 7: run<ProfitStruct>(queue, fed, kvex::decodeProfitStructVector); break;
    case 8: run<SymbolStruct>(queue, fed, kvex::decodeSymbolStructVector); break;
    case 9: run<Level1Value>(queue, fed, kvex::decodeLevel1ValueVector); break;
    case 10: run<AccountState>(queue, fed, kvex::decodeAccountStateVector); break;
    default: run<std::string>(queue, fed, kvex::decodeStringVector); break;
    }
    return 0;
}
