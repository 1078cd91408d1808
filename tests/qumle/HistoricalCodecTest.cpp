// The historical codec against byte vectors written by hand, field by field,
// with the simulated server's writer (never the encoder under test).
#include "qumle/HistoricalCodec.h"

#include "framework/base/RingQueue.h"
#include "tests/qumle/TestSupport.h"
#include "sim/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using qumletest::makeContract;
using sim::ByteWriter;

namespace {

// A queue of the library's size with one-message transactions.
class WireQueue {
public:
    // The write is committed only when the queue reports success, so a refused write leaves the
    // queue as it was and a test never works on half of its bytes.
    void feed(const std::string& bytes)
    {
        RingQueueTransaction t(m_queue);
        t.commitIf(m_queue.write(bytes.data(), static_cast<int>(bytes.size())));
    }
    std::string take()
    {
        RingQueueTransaction t(m_queue);
        std::string out(static_cast<size_t>(m_queue.usedBytes()), '\0');
        if (!out.empty())
            m_queue.read(&out[0], static_cast<int>(out.size()));
        t.commitIf(true);
        return out;
    }
    int used() const { return m_queue.usedBytes(); }

    // Gives the steps a coder on the queue and commits only if that coder is still valid
    // afterwards. A failed decode is rolled back, so used() shows the same count as before; the
    // short-prefix test relies on that.
    template <class Steps>
    bool transact(Steps steps)
    {
        RingQueueTransaction t(m_queue);
        Coder coder(&m_queue);
        steps(coder);
        t.commitIf(coder.isValid());
        return coder.isValid();
    }

private:
    RingQueue m_queue{49152};
};

// The id goes on the wire from version 1 on; for version 0 the id argument is ignored and the
// symbol's length follows the version directly. The writer is returned so that a caller can chain
// the fields behind the contract.
ByteWriter& contractBytes(ByteWriter& w, int32_t version, int32_t id, const std::string& symbol,
                          const std::string& secType, const std::string& exchange, const std::string& currency)
{
    w.i32(version);
    if (version >= 1)
        w.i32(id);
    return w.text(symbol).text(secType).text(exchange).text(currency);
}

// One bar on the wire: version, contract, then the nine fields in wire order.
ByteWriter& barBytes(ByteWriter& w, int32_t i, const std::string& symbol = "IF2406")
{
    w.i32(1);
    contractBytes(w, 1, 300 + i, symbol, "FUT", "CFFEX", "CNY");
    // Each price has its own value, so two swapped in the decoder would show, and all are exact in
    // binary, which lets the tests compare doubles with EXPECT_EQ. 5000000000 and 7000000000 do
    // not fit in 32 bits, so a volume or turnover read too narrow would fail.
    return w.i32(20240101 + i)
        .f64(1.5 + i)
        .f64(2.5 + i)
        .f64(0.5 + i)
        .f64(1.25 + i)
        .f64(1.0 + i)
        .i64(5000000000LL + i)
        .i64(7000000000LL + i)
        .i32(40 + i);
}

// Looks at every byte instead of stopping at the first NUL, so leftovers behind an empty text are
// found too.
bool allZero(const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

std::string encodeWith(bool (*encoder)(Coder&, const Contract&), const Contract& c)
{
    WireQueue q;
    EXPECT_TRUE(q.transact([&](Coder& coder) { encoder(coder, c); }));
    return q.take();
}

} // namespace

TEST(HistoricalCodec, ContractEncodesVersionOneIdAndFourTextsButNoLocalSymbol)
{
    Contract c = makeContract(0, "IF2406", "FUT", "CFFEX", "CNY");
    std::strcpy(c.localSymbol, "never sent");
    ByteWriter expected;
    expected.i32(1).i32(0).text("IF2406").text("FUT").text("CFFEX").text("CNY");
    EXPECT_EQ(encodeWith(qumle::encodeContract, c), expected.bytes());
}

TEST(HistoricalCodec, ContractTextIsReadNoFurtherThanItsField)
{
    Contract c = makeContract(9, "", "", "", "");
    // All 16 bytes are letters, so the encoder has to stop at the field's size. The wire then
    // carries length 16 and 16 letters, one more than a decoded symbol can hold.
    std::memset(c.symbol, 'A', sizeof c.symbol); // no NUL inside the field
    std::strcpy(c.secType, "S");
    ByteWriter expected;
    expected.i32(1).i32(9).text(std::string(16, 'A')).text("S").text("").text("");
    EXPECT_EQ(encodeWith(qumle::encodeContract, c), expected.bytes());
}

TEST(HistoricalCodec, ContractDecodesEachVersionAndTextLength)
{
    struct Case {
        const char* name;
        int32_t version;
        std::string symbol; // on the wire
        int32_t expectedId;
        std::string expectedSymbol;
    };
    const std::string longText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The symbol field has 16 bytes, the last kept for the NUL, so at most 15 arrive. In the first
    // case the wire has no id and the contract keeps the 55 it had before.
    const Case cases[] = {
        {"version 0 carries no id", 0, "IF2406", 55, "IF2406"},
        {"version 1", 1, "IF2406", 321, "IF2406"},
        {"a later version still carries the id", 2, "IF2406", 321, "IF2406"},
        {"empty text", 1, "", 321, ""},
        {"15 bytes fit", 1, longText.substr(0, 15), 321, longText.substr(0, 15)},
        {"16 bytes are cut to 15", 1, longText.substr(0, 16), 321, longText.substr(0, 15)},
        {"36 bytes are cut to 15", 1, longText, 321, longText.substr(0, 15)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WireQueue q;
        ByteWriter w;
        // The 77 checks the position after a cut text: of 36 bytes 15 are kept, but the other 21
        // must be consumed as well, or the next length would be read from the middle of the
        // symbol.
        contractBytes(w, k.version, 321, k.symbol, "FUT", "CFFEX", "CNY").i32(77);
        q.feed(w.bytes());
        Contract c = makeContract(55, "old", "old", "old", "old");
        int32_t after = 0;
        ASSERT_TRUE(q.transact([&](Coder& coder) {
            qumle::decodeContract(coder, c);
            coder.decode(after);
        }));
        EXPECT_EQ(c.contractId, k.expectedId);
        EXPECT_EQ(std::string(c.symbol), k.expectedSymbol);
        EXPECT_EQ(c.symbol[15], '\0');
        EXPECT_STREQ(c.secType, "FUT");
        EXPECT_STREQ(c.exchange, "CFFEX");
        EXPECT_STREQ(c.currency, "CNY");
        EXPECT_EQ(after, 77) << "the field behind the contract is read in step";
    }
}

TEST(HistoricalCodec, NegativeTextLengthDecodesAsEmptyAndTheNextFieldFollows)
{
    WireQueue q;
    ByteWriter w;
    // After version 1 and id 4 the symbol's length is -5 with no bytes behind it; the following
    // int32 is already the length of "FUT".
    w.i32(1).i32(4).i32(-5).text("FUT").text("X").text("Y");
    q.feed(w.bytes());
    Contract c = makeContract(0, "old", "", "", "");
    ASSERT_TRUE(q.transact([&](Coder& coder) { qumle::decodeContract(coder, c); }));
    EXPECT_STREQ(c.symbol, "");
    EXPECT_STREQ(c.secType, "FUT");
    EXPECT_STREQ(c.currency, "Y");
}

TEST(HistoricalCodec, BarListDecodesEveryFieldInWireOrder)
{
    WireQueue q;
    ByteWriter w;
    w.i32(1).i32(2);
    barBytes(w, 0);
    // Twenty letters are five more than the symbol keeps. The fields behind it in the same bar
    // come out right only if those five are consumed.
    barBytes(w, 1, std::string(20, 'L')); // an over-long text in the middle of the list
    q.feed(w.bytes());
    std::vector<BarData> bars;
    ASSERT_TRUE(q.transact([&](Coder& coder) { qumle::decodeBarDataVector(coder, bars); }));
    ASSERT_EQ(bars.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const BarData& b = bars[static_cast<size_t>(i)];
        EXPECT_EQ(b.contract.contractId, 300 + i);
        EXPECT_STREQ(b.contract.secType, "FUT");
        EXPECT_STREQ(b.contract.exchange, "CFFEX");
        EXPECT_STREQ(b.contract.currency, "CNY");
        // localSymbol is not on the wire, so a new element must start zeroed.
        EXPECT_TRUE(allZero(b.contract.localSymbol, sizeof b.contract.localSymbol));
        EXPECT_EQ(b.dateTime, 20240101 + i);
        EXPECT_EQ(b.open, 1.5 + i);
        EXPECT_EQ(b.high, 2.5 + i);
        EXPECT_EQ(b.low, 0.5 + i);
        EXPECT_EQ(b.close, 1.25 + i);
        EXPECT_EQ(b.ystClose, 1.0 + i);
        EXPECT_EQ(b.volume, 5000000000LL + i);
        EXPECT_EQ(b.iTurover, 7000000000LL + i);
        EXPECT_EQ(b.matchItems, 40 + i);
    }
    EXPECT_STREQ(bars[0].contract.symbol, "IF2406");
    EXPECT_EQ(std::string(bars[1].contract.symbol), std::string(15, 'L'));
    EXPECT_EQ(q.used(), 0);
}

TEST(HistoricalCodec, TickListReadsVolumeBeforeTurnover)
{
    WireQueue q;
    ByteWriter w;
    w.i32(1).i32(1).i32(1);
    contractBytes(w, 0, 0, "cu2407", "FUT", "SHFE", "CNY"); // version 0: contractId stays 0
    // Volume is an int64 and turnover a double, both 8 bytes. Reading them in the wrong order
    // would keep the coder valid and matchItems correct, so only the values themselves reveal a
    // swap.
    w.i32(93000).f64(68250.5).i64(123456789012LL).f64(0.125).i32(6);
    q.feed(w.bytes());
    std::vector<TickData> ticks;
    ASSERT_TRUE(q.transact([&](Coder& coder) { qumle::decodeTickDataVector(coder, ticks); }));
    ASSERT_EQ(ticks.size(), 1u);
    const TickData& t = ticks[0];
    EXPECT_EQ(t.contract.contractId, 0);
    EXPECT_STREQ(t.contract.symbol, "cu2407");
    EXPECT_TRUE(allZero(t.contract.localSymbol, sizeof t.contract.localSymbol));
    EXPECT_EQ(t.dateTime, 93000);
    EXPECT_EQ(t.tickPrice, 68250.5);
    EXPECT_EQ(t.volume, 123456789012LL);
    EXPECT_EQ(t.turover, 0.125);
    EXPECT_EQ(t.matchItems, 6);
}

TEST(HistoricalCodec, ZeroAndNegativeCountsGiveEmptyListsAndValidCoders)
{
    for (int32_t count : {0, -1, -2147483647 - 1}) {
        SCOPED_TRACE(count);
        WireQueue q;
        ByteWriter w;
        // Two lists, each a version and a count with a marker behind it. Reading 99 and 98 shows
        // that a count of zero or less consumes no element bytes and does not upset what follows.
        w.i32(1).i32(count).i32(99).i32(1).i32(count).i32(98);
        q.feed(w.bytes());
        std::vector<BarData> bars;
        std::vector<TickData> ticks;
        int32_t afterBars = 0;
        int32_t afterTicks = 0;
        ASSERT_TRUE(q.transact([&](Coder& coder) {
            qumle::decodeBarDataVector(coder, bars);
            coder.decode(afterBars);
            qumle::decodeTickDataVector(coder, ticks);
            coder.decode(afterTicks);
        }));
        EXPECT_TRUE(bars.empty());
        EXPECT_TRUE(ticks.empty());
        EXPECT_EQ(afterBars, 99);
        EXPECT_EQ(afterTicks, 98);
    }
}

TEST(HistoricalCodec, BarListFailsOnEveryShortPrefixAndDecodesOnceComplete)
{
    ByteWriter w;
    w.i32(1).i32(2);
    barBytes(w, 0);
    barBytes(w, 1);
    const std::string whole = w.bytes();
    // A bar here takes 109 bytes: 4 for its version, 41 for the contract, 64 for the nine fields.
    // With 8 bytes of list version and count the message has 226, so the prefixes run from 0 to
    // 225; from 117 on the first bar is whole and may be in the list although the decode fails.
    for (size_t len = 0; len < whole.size(); ++len) {
        WireQueue q;
        q.feed(whole.substr(0, len));
        std::vector<BarData> bars;
        ASSERT_FALSE(q.transact([&](Coder& coder) { qumle::decodeBarDataVector(coder, bars); }))
            << "prefix of " << len << " bytes";
        ASSERT_LE(bars.size(), 1u) << "only whole elements are appended";
        ASSERT_EQ(q.used(), static_cast<int>(len)) << "rolled back whole";
    }
    WireQueue q;
    q.feed(whole);
    std::vector<BarData> bars;
    ASSERT_TRUE(q.transact([&](Coder& coder) { qumle::decodeBarDataVector(coder, bars); }));
    EXPECT_EQ(bars.size(), 2u);
}

TEST(HistoricalCodec, HugeCountWithFewElementsFailsWithoutAllocatingForTheCount)
{
    WireQueue q;
    ByteWriter w;
    // The count claims 2147483647 bars and one follows. The list has to grow as elements arrive;
    // reserving by the count would ask for memory on the sender's word.
    w.i32(1).i32(0x7FFFFFFF);
    barBytes(w, 0);
    q.feed(w.bytes());
    std::vector<BarData> bars;
    EXPECT_FALSE(q.transact([&](Coder& coder) { qumle::decodeBarDataVector(coder, bars); }));
    // The bar decoded before the failure stays in the list, so a caller has to go by the result,
    // not by the list's size.
    EXPECT_EQ(bars.size(), 1u);
    EXPECT_LT(bars.capacity(), 1000u);
}

TEST(HistoricalCodec, DecodersDoNothingOnAnInvalidCoder)
{
    // Without a queue the coder is invalid from the start. The decoders must then return false and
    // leave their output arguments as they were, which the preset id 5 and symbol "keep" show.
    Coder invalid(nullptr);
    std::vector<BarData> bars;
    std::vector<TickData> ticks;
    Contract c = makeContract(5, "keep", "", "", "");
    EXPECT_FALSE(qumle::decodeBarDataVector(invalid, bars));
    EXPECT_FALSE(qumle::decodeTickDataVector(invalid, ticks));
    EXPECT_FALSE(qumle::decodeContract(invalid, c));
    EXPECT_TRUE(bars.empty());
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(c.contractId, 5);
    EXPECT_STREQ(c.symbol, "keep");
}

TEST(HistoricalCodec, RequestListsEncodeVersionZeroCountAndElementsInOrder)
{
    HistoricalDataRequest a;
    a.tickerId = 11;
    a.contract = makeContract(1, "IF2406", "FUT", "CFFEX", "CNY");
    a.param1 = 1;
    a.param2 = 2;
    a.param3 = 3;
    a.param4 = 4;
    a.param5 = 5;
    // The second request differs in ticker, contract and two parameters, with -1 first and the
    // largest int32 last, so mixed-up elements or parameters would change the bytes.
    HistoricalDataRequest b = a;
    b.tickerId = 12;
    b.contract = makeContract(2, "rb2410", "FUT", "SHFE", "CNY");
    b.param1 = -1;
    b.param5 = 2147483647;

    WireQueue empty;
    ASSERT_TRUE(empty.transact(
        [&](Coder& coder) { qumle::encodeHistoricalDataRequestVector(coder, std::vector<HistoricalDataRequest>()); }));
    ByteWriter expectedEmpty;
    // An empty list is still written: 8 bytes, version and count both 0.
    expectedEmpty.i32(0).i32(0);
    EXPECT_EQ(empty.take(), expectedEmpty.bytes());

    WireQueue two;
    ASSERT_TRUE(two.transact([&](Coder& coder) {
        qumle::encodeHistoricalDataRequestVector(coder, std::vector<HistoricalDataRequest>{a, b});
    }));
    ByteWriter expected;
    expected.i32(0).i32(2);
    // The list and each request carry version 0, while the contract nested in a request carries
    // version 1.
    expected.i32(0).i32(11);
    contractBytes(expected, 1, 1, "IF2406", "FUT", "CFFEX", "CNY").i32(1).i32(2).i32(3).i32(4).i32(5);
    expected.i32(0).i32(12);
    contractBytes(expected, 1, 2, "rb2410", "FUT", "SHFE", "CNY").i32(-1).i32(2).i32(3).i32(4).i32(2147483647);
    EXPECT_EQ(two.take(), expected.bytes());
}
