// Feeds arbitrary bytes to a receive queue and decodes them as a stream of
// bar or tick reply bodies (tickerId, list, sendFlag), one per transaction, as
// the historical-data client does. Checks that a failed body leaves the queue
// as it was, that every decoded text ends inside its field, that localSymbol
// stays zero, and that no element appears without its bytes.
#include "tests/fuzz/FuzzCheck.h"
#include "framework/base/Coder.h"
#include "framework/base/RingQueue.h"
#include "qumle/HistoricalCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Fewest bytes one element takes on the wire: empty texts and a contract of
// version 0, which carries no contractId.
constexpr size_t kMinBarBytes = 88;
constexpr size_t kMinTickBytes = 56;

void checkContract(const Contract& c) {
    for (const char* field : {c.symbol, c.secType, c.exchange, c.currency}) {
        CHECK(std::memchr(field, '\0', 16) != nullptr);
    }
    for (char byte : c.localSymbol) CHECK(byte == 0);
}

template <class Record>
bool decodeBody(RingQueue& queue, bool (*decodeList)(Coder&, std::vector<Record>&),
                size_t minElementBytes) {
    const int before = queue.usedBytes();
    std::vector<Record> records;
    bool ok;
    {
        RingQueueTransaction transaction(queue);
        Coder coder(&queue);
        int32_t tickerId = 0;
        int32_t sendFlag = 0;
        coder.decode(tickerId);
        decodeList(coder, records);
        coder.decode(sendFlag);
        ok = coder.isValid();
        transaction.commitIf(ok);
    }
    const size_t consumed = static_cast<size_t>(before - queue.usedBytes());
    if (!ok) {
        CHECK(consumed == 0);
    } else {
        CHECK(records.size() * minElementBytes + 16 <= consumed);
    }
    for (const Record& r : records) checkContract(r.contract);
    return ok && consumed > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ticks = (data[0] & 1) != 0;
    RingQueue queue(49152);
    size_t len = size - 1;
    if (len > static_cast<size_t>(queue.maxBytes())) len = static_cast<size_t>(queue.maxBytes());
    {
        RingQueueTransaction transaction(queue);
        transaction.commitIf(queue.write(data + 1, static_cast<int>(len)));
    }
    if (ticks) {
        while (decodeBody<TickData>(queue, qumle::decodeTickDataVector, kMinTickBytes)) {
        }
    } else {
        while (decodeBody<BarData>(queue, qumle::decodeBarDataVector, kMinBarBytes)) {
        }
    }
    return 0;
}
