// Wire forms of Contract, Order, OrderState, AccountInfo, the authority list
// and the order-id list, checked against bytes written from their tables.
#include "kvex/CoreRecordCodec.h"
#include "tests/kvex/WireBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kvextest;

namespace {

// The five texts all differ, so a codec that swaps two fields cannot pass. The tests compare this
// record with memcmp, which also covers the bytes behind each NUL; strcpy leaves those as the
// default Contract set them.
Contract sampleContract()
{
    Contract c;
    c.contractId = 42;
    std::strcpy(c.symbol, "cu2405");
    std::strcpy(c.secType, "FUT");
    std::strcpy(c.exchange, "SHFE");
    std::strcpy(c.currency, "CNY");
    std::strcpy(c.localSymbol, "0123456789abcdefghijklmnopqrstu"); // 31 bytes: the widest text
    return c;
}

// Version 1 is what puts the contractId on the wire. A text is an int32 length followed by its
// bytes without a NUL, so the record takes 75 bytes: seven int32 words make 28, and the texts add
// 6 + 3 + 4 + 3 + 31 = 47.
WireBytes sampleContractBytes()
{
    return WireBytes().i32(1).i32(42).text("cu2405").text("FUT").text("SHFE").text("CNY").text(
        "0123456789abcdefghijklmnopqrstu");
}

// Every field gets its own value, so two fields exchanged on the wire show up as a mismatch. The
// enumerations are set through casts, one of them negative and one large, because the codec has to
// carry the number itself and not just the named values.
Order sampleOrder()
{
    Order o;
    o.longField0 = 11;
    o.longField1 = -12;
    o.longField2 = 13;
    o.doubleField0 = 1.25;
    o.doubleField1 = -2.5;
    std::strcpy(o.textField0, "abc");
    std::strcpy(o.textField1, "123456789");
    o.intField0 = 14;
    o.tradeType = static_cast<TradeType>(2);
    o.quotationType = static_cast<QuotationType>(-3);
    o.accountType = static_cast<AccountType>(99999);
    return o;
}

// Wire order: 0, 1, text0, 2, text1, the doubles, then the four tail fields.
WireBytes sampleOrderBytes()
{
    // 68 bytes in all: the version, 8 for two ids, 7 for the first text, 4 for the third id, 13
    // for the second text, 16 for the doubles and 16 for the tail. The tail is present because the
    // version is 1.
    return WireBytes()
        .i32(1)
        .i32(11)
        .i32(-12)
        .text("abc")
        .i32(13)
        .text("123456789")
        .f64(1.25)
        .f64(-2.5)
        .i32(14)
        .i32(2)
        .i32(-3)
        .i32(99999);
}

} // namespace

TEST(ContractCodec, DefaultContractIsVersionZeroIdAndFiveEmptyTexts)
{
    WireQueue q;
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeContract(c, Contract()); }));
    // Written out byte by byte rather than through WireBytes, so the little-endian layout is
    // pinned independently of that helper. The 28 bytes are version 1, id 0 and five zero lengths:
    // an empty text is still sent as its length word.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(q.take(), expected);
}

TEST(ContractCodec, EncodesEveryFieldAndDecodesBackToTheSameBytes)
{
    const Contract original = sampleContract();
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeContract(c, original); }));
    const std::vector<uint8_t> wire = q.take();
    EXPECT_EQ(wire, sampleContractBytes().bytes());

    // The bytes fed back are the ones just compared with the table, so the decoder is tested on
    // the proven wire form and not merely on whatever the encoder produced.
    q.feed(wire);
    Contract decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeContract(c, decoded); }));
    // Comparing the whole record also requires the unused end of each text field to match the
    // original, which comparing the texts as strings would not notice.
    EXPECT_EQ(0, std::memcmp(&original, &decoded, sizeof(Contract)));
    EXPECT_EQ(0, q.used());
}

TEST(ContractCodec, VersionZeroCarriesNoContractId)
{
    // After the version word comes the length of symbol, not an id.
    WireQueue q;
    // A decoder that ignored the version would take the length 2 of "IF" for the contractId and
    // misread everything after it. The trailing 777 stands for the next field of the message:
    // reading it intact in the same transaction proves that the contract's decode stopped exactly
    // at its end.
    q.feed(WireBytes().i32(0).text("IF").text("FUT").text("CFFEX").text("CNY").text("IF2406").i32(777));
    Contract decoded;
    int32_t next = 0;
    ASSERT_TRUE(q.transact([&](Coder& c) {
        kvex::decodeContract(c, decoded);
        c.decode(next);
    }));
    EXPECT_EQ(0, decoded.contractId);
    EXPECT_TRUE(fieldHolds(decoded.symbol, "IF"));
    EXPECT_TRUE(fieldHolds(decoded.exchange, "CFFEX"));
    EXPECT_TRUE(fieldHolds(decoded.localSymbol, "IF2406"));
    EXPECT_EQ(777, next);
}

TEST(ContractCodec, ReceivedTextsAreCutToTheirFieldAndTheDecodeGoesOn)
{
    struct Case {
        const char* name;
        std::string wireSymbol;
        std::string expectedSymbol;
    };
    // Texts with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL and the case would test nothing. A 16-byte field keeps at most 15 characters, so
    // the sixteen-character text loses its last one to the terminator.
    const Case cases[] = {
        {"fits", "abc", "abc"},
        {"exactly fifteen", "123456789012345", "123456789012345"},
        {"sixteen", "1234567890123456", "123456789012345"},
        {"far too long", std::string(300, 'z'), std::string(15, 'z')},
        {"nul inside", std::string("ab\0cd", 5), "ab"},
        {"leading nul", std::string("\0xyz", 4), ""},
        {"empty", "", ""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        WireQueue q;
        // Cutting a text must still consume its full sent length. With 300 bytes of symbol, the
        // 285 that are not kept have to be skipped, or the next length word would be read from the
        // middle of the text and the fields checked below would be wrong.
        q.feed(WireBytes()
                   .i32(1)
                   .i32(5)
                   .text(tc.wireSymbol)
                   .text("FUT")
                   .text("DCE")
                   .text("CNY")
                   .text(std::string(40, 'L')));
        Contract decoded;
        std::memset(static_cast<void*>(&decoded), 0x5A, sizeof decoded); // no stale byte may survive in a text field
        ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeContract(c, decoded); }));
        EXPECT_EQ(5, decoded.contractId);
        EXPECT_TRUE(fieldHolds(decoded.symbol, tc.expectedSymbol));
        EXPECT_TRUE(fieldHolds(decoded.secType, "FUT"));
        EXPECT_TRUE(fieldHolds(decoded.exchange, "DCE"));
        EXPECT_TRUE(fieldHolds(decoded.currency, "CNY"));
        EXPECT_TRUE(fieldHolds(decoded.localSymbol, std::string(31, 'L')));
        EXPECT_EQ(0, q.used());
    }
}

// Every text length up to past the field, with a NUL at every place inside
// it or none, in a 16- and a 32-byte field, read in place with the field's
// whole width readable behind the text and with the text the last bytes
// queued: the field holds the bytes before the NUL, cut to fit, NULs after.
TEST(ContractCodec, TextsReadInPlaceAreCutAtTheirNulAndToTheirFieldAtEveryLength)
{
    // A text of a given length has length + 1 places for the NUL, counting none, so lengths 0 to
    // 40 give 861 cases, run once with bytes behind the record and once without.
    for (const bool trailing : {true, false}) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t nul = 0; nul <= length; ++nul) { // nul == length: none
                std::string text(length, 'a');
                // Letters that change with the position reveal a copy from the wrong offset, which
                // a run of one repeated character would hide.
                for (size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char>('A' + i % 26);
                if (nul < length)
                    text[nul] = '\0';
                SCOPED_TRACE(testing::Message()
                             << "length " << length << ", nul at " << nul << (trailing ? "" : ", last bytes"));
                WireBytes bytes;
                // The same text goes into the first and the last field, so one decode checks both
                // the 16-byte and the 32-byte width. As localSymbol comes last, its text is the
                // one that ends the queued bytes when nothing trails.
                bytes.i32(1).i32(7).text(text).text("FUT").text("DCE").text("CNY").text(text);
                // The extra text takes 4 + 40 = 44 bytes, more than the widest field. They must
                // still be queued after the decode, which is the 44 checked at the end of the
                // loop.
                if (trailing)
                    bytes.text(std::string(40, 'T'));
                WireQueue q;
                q.feed(bytes);
                Contract decoded;
                std::memset(static_cast<void*>(&decoded), 0x5A, sizeof decoded);
                ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeContract(c, decoded); }));
                // With length 20 and the NUL at 17, 17 characters are kept: symbol holds the first
                // 15 of them and localSymbol all 17. When there is no NUL, nul equals length and
                // the whole text is kept.
                const std::string kept = text.substr(0, nul);
                EXPECT_TRUE(fieldHolds(decoded.symbol, kept.substr(0, 15)));
                EXPECT_TRUE(fieldHolds(decoded.localSymbol, kept.substr(0, 31)));
                EXPECT_TRUE(fieldHolds(decoded.currency, "CNY"));
                EXPECT_EQ(q.used(), trailing ? 44 : 0);
            }
        }
    }
}

// A contract read in place when it lies whole ahead of the ring's wrap, and
// through the coder when the wrap falls inside it: at every place of the
// wrap, whole or cut short, the record and the queue end as they do for the
// same bytes in one piece.
TEST(ContractCodec, AContractAcrossTheRingsWrapDecodesAsTheSameBytesInOnePiece)
{
    // The forms take 75, 34 and 104 bytes. The last one mixes texts that are too long, a NUL
    // inside a text, and -3 in place of a length, which counts as an empty text with no bytes
    // behind it.
    const std::vector<uint8_t> forms[] = {
        sampleContractBytes().bytes(),
        WireBytes().i32(0).text("abc").text("").text("DCE").text("CNY").text("x").bytes(), // no contractId
        WireBytes()
            .i32(2)
            .i32(-9)
            .text(std::string(40, 'z'))
            .text(std::string("F\0UT", 4))
            .i32(-3)
            .text("")
            .text(std::string(32, 'L'))
            .bytes(),
    };
    // 159 bytes are usable, enough for the longest form of 104 bytes and for the filler below,
    // which reaches 159 when the wrap comes after one byte.
    constexpr int kCapacity = 160;
    for (const std::vector<uint8_t>& whole : forms) {
        // cut is unsigned, so a test for cut >= 0 would always hold. After the pass with cut 0 the
        // decrement wraps to the largest size_t, cut + 1 becomes 0 and the loop ends, which lets
        // the empty message be tested too.
        for (size_t cut = whole.size(); cut + 1 > 0; --cut) {
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            Contract expected;
            // Both records start from the same fill, so whatever a shortened message leaves
            // unwritten compares equal, and any difference in how far the two decodes got shows up
            // in the memcmp.
            std::memset(static_cast<void*>(&expected), 0x5A, sizeof expected);
            WireQueue plain(kCapacity);
            plain.feed(bytes);
            const bool complete = plain.transact([&](Coder& c) { kvex::decodeContract(c, expected); });
            EXPECT_EQ(complete, cut == whole.size());
            for (int wrapAt = 1; wrapAt <= static_cast<int>(cut); ++wrapAt) {
                SCOPED_TRACE(testing::Message()
                             << "bytes " << cut << " of " << whole.size() << ", wrap after " << wrapAt);
                WireQueue q(kCapacity);
                // Filling and emptying the queue moves its positions to wrapAt bytes before the
                // end of the buffer. With wrapAt 10, 150 bytes pass through, the first 10 bytes of
                // the message land at 150 to 159 and the rest continue at 0.
                q.feed(std::vector<uint8_t>(static_cast<size_t>(kCapacity - wrapAt), 0));
                q.take();
                q.feed(bytes);
                Contract decoded;
                std::memset(static_cast<void*>(&decoded), 0x5A, sizeof decoded);
                EXPECT_EQ(q.transact([&](Coder& c) { kvex::decodeContract(c, decoded); }), complete);
                EXPECT_EQ(0, std::memcmp(&expected, &decoded, sizeof decoded));
                // A cut message must leave all its bytes queued, also when they lie on both sides
                // of the wrap, so that the decode can be tried again once the rest has arrived.
                EXPECT_EQ(q.used(), complete ? 0 : static_cast<int>(cut));
            }
        }
    }
}

TEST(ContractCodec, FieldWithoutNulIsSentAsItsFullWidth)
{
    Contract c;
    // Without a NUL in the field, the encoder has to stop at the field's width instead of running
    // on into the next member. The receiver would keep only 15 of these 16 characters, since
    // decoding reserves the last byte for the terminator.
    std::memset(c.symbol, 'S', sizeof c.symbol);
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& coder) { kvex::encodeContract(coder, c); }));
    EXPECT_EQ(q.take(),
              WireBytes().i32(1).i32(0).text(std::string(16, 'S')).text("").text("").text("").text("").bytes());
}

TEST(ContractCodec, IncompleteContractFailsAndLeavesTheRecordUnhanded)
{
    const std::vector<uint8_t> whole = sampleContractBytes().bytes();
    // Covers all 75 proper prefixes, including the empty one, so the data runs out inside length
    // words, inside texts and between fields. In each case the transaction fails and the queue
    // keeps exactly the bytes it was fed.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        WireQueue q;
        q.feed(whole.data(), cut);
        Contract decoded;
        EXPECT_FALSE(q.transact([&](Coder& c) { kvex::decodeContract(c, decoded); }));
        EXPECT_EQ(static_cast<int>(cut), q.used());
    }
}

TEST(ContractCodec, EncodeThatDoesNotFitFailsAndQueuesNothing)
{
    // Everything before localSymbol takes 40 bytes and would fit on its own; the last text brings
    // the total to 75. The empty queue afterwards shows that no beginning of the record stays
    // behind for the peer to read.
    WireQueue q(64); // 63 usable bytes: the sample needs 28 + 47 text bytes
    EXPECT_FALSE(q.transact([](Coder& c) { kvex::encodeContract(c, sampleContract()); }));
    EXPECT_EQ(0, q.used());
}

TEST(OrderCodec, EncodesInWireOrder)
{
    WireQueue q;
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeOrder(c, sampleOrder()); }));
    EXPECT_EQ(q.take(), sampleOrderBytes().bytes());
}

TEST(OrderCodec, DecodesEveryFieldKeepingUnknownEnumerationValues)
{
    WireQueue q;
    q.feed(sampleOrderBytes());
    Order decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeOrder(c, decoded); }));
    const Order expected = sampleOrder();
    EXPECT_EQ(expected.longField0, decoded.longField0);
    EXPECT_EQ(expected.longField1, decoded.longField1);
    EXPECT_EQ(expected.longField2, decoded.longField2);
    EXPECT_EQ(expected.doubleField0, decoded.doubleField0);
    EXPECT_EQ(expected.doubleField1, decoded.doubleField1);
    EXPECT_TRUE(fieldHolds(decoded.textField0, "abc"));
    EXPECT_TRUE(fieldHolds(decoded.textField1, "123456789"));
    EXPECT_EQ(expected.intField0, decoded.intField0);
    EXPECT_EQ(2, static_cast<int32_t>(decoded.tradeType));
    EXPECT_EQ(-3, static_cast<int32_t>(decoded.quotationType));
    EXPECT_EQ(99999, static_cast<int32_t>(decoded.accountType));
}

TEST(OrderCodec, VersionZeroEndsAfterTheSecondDouble)
{
    WireQueue q;
    // Ends with a number that a decoder expecting the version 1 tail would store in intField0. The
    // first text keeps 9 of its 12 characters, as the tenth byte of the field is the NUL.
    q.feed(WireBytes()
               .i32(0)
               .i32(1)
               .i32(2)
               .text("0123456789AB") // 12 bytes for a 10-byte field
               .i32(3)
               .text("t1")
               .f64(4.5)
               .f64(5.5)
               .i32(123456)); // the message's next field
    Order decoded;
    int32_t next = 0;
    ASSERT_TRUE(q.transact([&](Coder& c) {
        kvex::decodeOrder(c, decoded);
        c.decode(next);
    }));
    EXPECT_EQ(1, decoded.longField0);
    EXPECT_EQ(2, decoded.longField1);
    EXPECT_EQ(3, decoded.longField2);
    EXPECT_TRUE(fieldHolds(decoded.textField0, "012345678"));
    EXPECT_TRUE(fieldHolds(decoded.textField1, "t1"));
    EXPECT_EQ(4.5, decoded.doubleField0);
    EXPECT_EQ(5.5, decoded.doubleField1);
    // The tail fields are not on the wire in version 0, so they keep the zeros of the default
    // Order.
    EXPECT_EQ(0, decoded.intField0);
    EXPECT_EQ(0, static_cast<int32_t>(decoded.tradeType));
    EXPECT_EQ(0, static_cast<int32_t>(decoded.quotationType));
    EXPECT_EQ(0, static_cast<int32_t>(decoded.accountType));
    EXPECT_EQ(123456, next);
}

TEST(OrderStateCodec, ThirdFieldGoesFirstBothWays)
{
    OrderState state;
    state.intField0 = 1;
    state.intField1 = 2;
    state.intField2 = 3;
    state.doubleField0 = 6.75;
    // Encoding and decoding are each compared with this one table. A plain round trip would pass
    // even if both sides shared the same wrong order; the distinct values 1, 2 and 3 make any
    // exchange visible.
    const WireBytes wire = WireBytes().i32(0).i32(3).i32(1).i32(2).f64(6.75);

    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeOrderState(c, state); }));
    EXPECT_EQ(q.take(), wire.bytes());

    q.feed(wire);
    OrderState decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeOrderState(c, decoded); }));
    EXPECT_EQ(1, decoded.intField0);
    EXPECT_EQ(2, decoded.intField1);
    EXPECT_EQ(3, decoded.intField2);
    EXPECT_EQ(6.75, decoded.doubleField0);
}

TEST(AccountInfoCodec, FourDoublesAfterVersionZero)
{
    AccountInfo info;
    info.doubleField0 = 1;
    info.doubleField1 = -2;
    info.doubleField2 = 3.5;
    info.doubleField3 = 1e300;
    const WireBytes wire = WireBytes().i32(0).f64(1).f64(-2).f64(3.5).f64(1e300);

    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeAccountInfo(c, info); }));
    EXPECT_EQ(36u, wire.size());
    EXPECT_EQ(q.take(), wire.bytes());

    q.feed(WireBytes().i32(7).f64(1).f64(-2).f64(3.5).f64(1e300)); // any version reads the same
    AccountInfo decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeAccountInfo(c, decoded); }));
    EXPECT_EQ(0, std::memcmp(&info, &decoded, sizeof info));
}

TEST(AddressInfoCodec, DecodesIdHostAndPort)
{
    WireQueue q;
    // Version and count come first, then two elements. Each element opens with a word of its own,
    // 3 and then 9, which does not appear in the result, followed by id, host and port.
    q.feed(WireBytes()
               .i32(0)
               .i32(2)
               .i32(3)
               .i32(4)
               .text("10.0.0.7")
               .i32(7001)
               .i32(9)
               .i32(99)
               .text(std::string("h\0x", 3))
               .i32(80));
    std::vector<AddressInfo> addresses;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeAddressInfoVector(c, addresses); }));
    ASSERT_EQ(2u, addresses.size());
    EXPECT_EQ(ADDR_TRADE, addresses[0].id);
    EXPECT_EQ("10.0.0.7", addresses[0].host);
    EXPECT_EQ(7001, addresses[0].port);
    // Values outside the known servers and NULs inside a standard string are kept.
    EXPECT_EQ(99, static_cast<int32_t>(addresses[1].id));
    EXPECT_EQ(std::string("h\0x", 3), addresses[1].host);
    EXPECT_EQ(80, addresses[1].port);
}

TEST(AuthorityCodec, BareValuesKeptAsSent)
{
    WireQueue q;
    // After version 0 and the count 3, each element is a single int32 with no version word of its
    // own.
    q.feed(WireBytes().i32(0).i32(3).i32(1).i32(0).i32(7));
    std::vector<Authority> rights;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeAuthorityVector(c, rights); }));
    ASSERT_EQ(3u, rights.size());
    EXPECT_EQ(AUTH_FUTURES, rights[0]);
    EXPECT_EQ(AUTH_STOCK, rights[1]);
    EXPECT_EQ(7, static_cast<int32_t>(rights[2]));
}

TEST(LongVectorCodec, EncodesVersionZeroCountAndIds)
{
    WireQueue q;
    // An empty list still takes 8 bytes, version and count, so the receiver can tell it from a
    // message that has not fully arrived.
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeLongVector(c, {}); }));
    EXPECT_EQ(q.take(), WireBytes().i32(0).i32(0).bytes());

    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeLongVector(c, {5, -1, 2147483647}); }));
    EXPECT_EQ(q.take(), WireBytes().i32(0).i32(3).i32(5).i32(-1).i32(2147483647).bytes());
}

TEST(LongVectorCodec, AppendsToWhatTheVectorHeld)
{
    WireQueue q;
    q.feed(WireBytes().i32(0).i32(2).i32(8).i32(9));
    // The decoder does not clear its output, so a caller that reuses a vector must empty it first
    // if it wants only the new ids.
    std::vector<int32_t> ids = {1};
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeLongVector(c, ids); }));
    EXPECT_EQ((std::vector<int32_t>{1, 8, 9}), ids);
}

TEST(DynamicEncoders, WriteTheSameBytesAsTheQueuedOnes)
{
    OrderState state;
    state.intField0 = 4;
    state.intField1 = 5;
    state.intField2 = 6;
    state.doubleField0 = -0.5;

    WireQueue queued;
    ASSERT_TRUE(queued.transact([&](Coder& c) {
        kvex::encodeContract(c, sampleContract());
        kvex::encodeOrder(c, sampleOrder());
        kvex::encodeOrderState(c, state);
    }));
    WireQueue dynamic;
    ASSERT_TRUE(dynamic.transact([&](Coder& c) {
        kvex::encodeContractDynamic(c, sampleContract());
        kvex::encodeOrderDynamic(c, sampleOrder());
        kvex::encodeOrderStateDynamic(c, state);
    }));
    // One expected sequence serves both queues: 75 bytes of contract, 68 of order and 24 of order
    // state, in the order of the calls. In the last part the third field, 6, goes ahead of 4 and
    // 5.
    const std::vector<uint8_t> expected = WireBytes()
                                              .append(sampleContractBytes())
                                              .append(sampleOrderBytes())
                                              .i32(0)
                                              .i32(6)
                                              .i32(4)
                                              .i32(5)
                                              .f64(-0.5)
                                              .bytes();
    EXPECT_EQ(queued.take(), expected);
    EXPECT_EQ(dynamic.take(), expected);
}

TEST(DynamicEncoders, ParkWhatDoesNotFitInsteadOfFailing)
{
    // 31 bytes are usable and the order needs 68. The plain encoder therefore fails and its
    // transaction is rolled back, while the dynamic one succeeds because blocks that find no room
    // are parked and move into the ring as space becomes free.
    WireQueue q(32);
    EXPECT_FALSE(q.transact([](Coder& c) { kvex::encodeOrder(c, sampleOrder()); }));
    EXPECT_TRUE(q.transact([](Coder& c) { kvex::encodeOrderDynamic(c, sampleOrder()); }));
}
