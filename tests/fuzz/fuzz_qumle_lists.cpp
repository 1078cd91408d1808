// Feeds arbitrary bytes to a receive queue and decodes them as a stream of
// bar or tick reply bodies (tickerId, list, sendFlag), one per transaction, as
// the historical-data client does. Checks that a failed body leaves the queue
// as it was, that every decoded text ends inside its field, that localSymbol
// stays zero, and that no element appears without its bytes. Then the same
// bytes arrive in pieces and are decoded with the resumable list, which must
// deliver exactly what the whole decode delivered.
#include "tests/fuzz/FuzzCheck.h"
#include "framework/base/Coder.h"
#include "framework/base/ResumableList.h"
#include "framework/base/RingQueue.h"
#include "qumle/HistoricalCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Fewest bytes one element takes on the wire: empty texts and a contract of
// version 0, which carries no contractId.
constexpr size_t kMinBarBytes = 88;
constexpr size_t kMinTickBytes = 56;

void checkContract(const Contract& c)
{
    for (const char* field : {c.symbol, c.secType, c.exchange, c.currency}) {
        CHECK(std::memchr(field, '\0', 16) != nullptr);
    }
    for (char byte : c.localSymbol)
        CHECK(byte == 0);
}

template <class Record>
bool decodeBody(RingQueue& queue, bool (*decodeList)(Coder&, std::vector<Record>&), size_t minElementBytes)
{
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
    for (const Record& r : records)
        checkContract(r.contract);
    return ok && consumed > 0;
}

// What one body delivered: its ticker, flag and elements' bytes.
template <class Record>
struct Delivered {
    int32_t tickerId = 0;
    int32_t sendFlag = 0;
    std::vector<Record> records;
};

template <class Record>
bool sameRecords(const std::vector<Record>& a, const std::vector<Record>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Record)) == 0);
}

// One attempt at the body at the front, as the client's handler makes it.
template <class Record>
bool resumeBody(RingQueue& queue, ResumableList<Record>& resume, bool (*decodeOne)(Coder&, Record&),
                size_t minElementBytes, std::vector<Delivered<Record>>& out)
{
    RingQueueTransaction transaction(queue);
    Coder coder(&queue);
    Delivered<Record> d;
    coder.decode(d.tickerId);
    const std::vector<Record>& records = resume.begin(coder);
    resume.decode(coder, decodeOne, static_cast<int>(minElementBytes));
    coder.decode(d.sendFlag);
    if (coder.isValid()) {
        d.records = records;
        out.push_back(std::move(d));
        resume.finish();
    } else {
        resume.suspend();
    }
    transaction.commitIf(coder.isValid());
    return coder.isValid();
}

template <class Record>
std::vector<Delivered<Record>> decodeAll(const uint8_t* data, size_t len, size_t piece,
                                         bool (*decodeOne)(Coder&, Record&), size_t minElementBytes)
{
    RingQueue queue(49152);
    ResumableList<Record> resume;
    std::vector<Delivered<Record>> out;
    for (size_t at = 0; at < len; at += piece) {
        {
            RingQueueTransaction transaction(queue);
            transaction.commitIf(queue.write(data + at, static_cast<int>(std::min(piece, len - at))));
        }
        while (resumeBody(queue, resume, decodeOne, minElementBytes, out)) {
        }
    }
    return out;
}

template <class Record>
void checkResumed(const uint8_t* data, size_t len, size_t piece, bool (*decodeOne)(Coder&, Record&),
                  size_t minElementBytes)
{
    const auto whole = decodeAll(data, len, len, decodeOne, minElementBytes);
    const auto pieces = decodeAll(data, len, piece, decodeOne, minElementBytes);
    CHECK(whole.size() == pieces.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        CHECK(whole[i].tickerId == pieces[i].tickerId);
        CHECK(whole[i].sendFlag == pieces[i].sendFlag);
        CHECK(sameRecords(whole[i].records, pieces[i].records));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool ticks = (data[0] & 1) != 0;
    RingQueue queue(49152);
    size_t len = size - 1;
    if (len > static_cast<size_t>(queue.maxBytes()))
        len = static_cast<size_t>(queue.maxBytes());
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
    // The same bytes in pieces of 1 to 64 bytes, chosen by the input.
    const size_t piece = 1 + (data[0] >> 2) % 64;
    if (ticks)
        checkResumed<TickData>(data + 1, len, piece, qumle::decodeTickData, kMinTickBytes);
    else
        checkResumed<BarData>(data + 1, len, piece, qumle::decodeBarData, kMinBarBytes);
    return 0;
}
