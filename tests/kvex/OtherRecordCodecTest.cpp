// Wire forms of the account, fee and batch records.
#include "kvex/OtherRecordCodec.h"
#include "tests/kvex/RecordBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kvextest;

namespace {

// Fills only the id and the symbol, so the other four texts go out empty. The symbol field has 16
// bytes and strcpy does not check, so a name may have at most 15 characters.
Contract contractNamed(int32_t id, const char* symbol)
{
    Contract c;
    c.contractId = id;
    std::strcpy(c.symbol, symbol);
    return c;
}

// Every number differs from the others, so two swapped fields show up: base 10 gives 10, 11, 10.5,
// 11.5 and 12.5. Halves are exact in binary, which lets the tests compare doubles with plain
// equality.
Position position(int32_t base, const char* text)
{
    Position p;
    p.longField0 = base;
    p.longField1 = base + 1;
    p.doubleField0 = base + 0.5;
    p.doubleField1 = base + 1.5;
    p.doubleField2 = base + 2.5;
    p.stringField0 = text;
    return p;
}

// Must stay in step with position(): the same base and text give the same values here, in wire
// order behind the version.
WireBytes positionBytes(int32_t version, int32_t base, const std::string& text)
{
    return WireBytes().i32(version).i32(base).i32(base + 1).f64(base + 0.5).f64(base + 1.5).f64(base + 2.5).text(text);
}

} // namespace

TEST(CancelOrderDataCodec, ListOfTwoIs32Bytes)
{
    CancelOrderData a;
    a.longField0 = 1;
    a.longField1 = 2;
    CancelOrderData b;
    b.longField0 = 3;
    b.longField1 = 4;
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeCancelOrderDataVector(c, {a, b}); }));
    // The list starts with its version 0 and the count 2, and each element has a version of its
    // own before its two integers: 8 + 2 x 12 = 32 bytes.
    const WireBytes expected = WireBytes().i32(0).i32(2).i32(0).i32(1).i32(2).i32(0).i32(3).i32(4);
    EXPECT_EQ(32u, expected.size());
    EXPECT_EQ(q.take(), expected.bytes());
}

TEST(OrderCombinationCodec, EmptyListIsEightBytesAndAnElementNestsContractAndOrder)
{
    WireQueue q;
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeOrderCombinationVector(c, {}); }));
    EXPECT_EQ(q.take(), WireBytes().i32(0).i32(0).bytes());

    OrderCombination oc;
    oc.longField0 = 77;
    oc.contract = contractNamed(5, "ag");
    oc.order.longField0 = 1;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeOrderCombinationVector(c, {oc}); }));
    const WireBytes expected =
        WireBytes()
            .i32(0)
            .i32(1)
            .i32(0)
            .i32(77)
            .append(WireBytes().i32(1).i32(5).text("ag").text("").text("").text("").text(""))
            .append(
                WireBytes().i32(1).i32(1).i32(0).text("").i32(0).text("").f64(0).f64(0).i32(0).i32(0).i32(0).i32(0));
    EXPECT_EQ(q.take(), expected.bytes());
}

TEST(PositionCodec, WritesVersionTwoAndReadsAnyVersionAlike)
{
    WireQueue q;
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodePosition(c, position(3, "p")); }));
    EXPECT_EQ(q.take(), positionBytes(2, 3, "p").bytes());

    // Versions below, equal to and above the written one must all give the same fields, so the
    // decoder may not branch on the number. A new Position in each pass keeps values of the
    // previous pass from hiding a field that was not read.
    for (const int32_t version : {0, 2, 9}) {
        q.feed(positionBytes(version, 6, "q"));
        Position p;
        ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodePosition(c, p); }));
        EXPECT_EQ(6, p.longField0);
        EXPECT_EQ(7, p.longField1);
        EXPECT_EQ(8.5, p.doubleField2);
        EXPECT_EQ("q", p.stringField0);
    }
}

TEST(AccountStateCodec, PositionsFollowABareCount)
{
    AccountState state;
    state.doubleField0 = 1.5;
    state.doubleField1 = 2.5;
    state.intField0 = 9;
    state.positions.push_back({contractNamed(1, "c1"), position(10, "one")});
    state.positions.push_back({contractNamed(2, "c2"), position(20, "two")});
    const WireBytes wire = WireBytes()
                               .i32(2)
                               .f64(1.5)
                               .f64(2.5)
                               .i32(9)
                               .i32(2)
                               .append(WireBytes().i32(1).i32(1).text("c1").text("").text("").text("").text(""))
                               .append(positionBytes(2, 10, "one"))
                               .append(WireBytes().i32(1).i32(2).text("c2").text("").text("").text("").text(""))
                               .append(positionBytes(2, 20, "two"));
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeAccountState(c, state); }));
    EXPECT_EQ(q.take(), wire.bytes());

    q.feed(wire);
    AccountState decoded;
    decoded.positions.push_back({contractNamed(99, "old"), position(0, "old")}); // replaced, not kept
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeAccountState(c, decoded); }));
    EXPECT_EQ(1.5, decoded.doubleField0);
    EXPECT_EQ(2.5, decoded.doubleField1);
    EXPECT_EQ(9, decoded.intField0);
    ASSERT_EQ(2u, decoded.positions.size());
    EXPECT_EQ(1, decoded.positions[0].first.contractId);
    EXPECT_EQ("one", decoded.positions[0].second.stringField0);
    EXPECT_EQ(2, decoded.positions[1].first.contractId);
    EXPECT_EQ(21, decoded.positions[1].second.longField1);
}

TEST(AccountStateCodec, VersionZeroEndsAfterIntField0AndKeepsThePositions)
{
    WireQueue q;
    // The 2024 is not part of the record. A decoder that ignored version 0 would take it for the
    // number of positions.
    q.feed(WireBytes().i32(0).f64(3).f64(4).i32(5).i32(2024));
    AccountState decoded;
    decoded.positions.push_back({contractNamed(99, "kept"), position(0, "kept")});
    int32_t next = 0;
    ASSERT_TRUE(q.transact([&](Coder& c) {
        kvex::decodeAccountState(c, decoded);
        // Reading on in the same transaction shows where the record ended: next gets 2024 only if
        // exactly the version, two doubles and one integer were consumed.
        c.decode(next);
    }));
    EXPECT_EQ(5, decoded.intField0);
    ASSERT_EQ(1u, decoded.positions.size());
    EXPECT_EQ(99, decoded.positions[0].first.contractId);
    EXPECT_EQ(2024, next);
}

TEST(AccountDetailCodec, EncodesInWireOrderAndCutsLongTextsOnDecode)
{
    AccountDetail detail;
    detail.longField0 = 3;
    std::strcpy(detail.textField0, "t0");
    std::strcpy(detail.textField1, "t1");
    std::strcpy(detail.textField2, "t2");
    std::strcpy(detail.textField3, "t3");
    detail.doubleField0 = 0.5;
    std::strcpy(detail.textField4, "t4");
    detail.accountType = static_cast<AccountType>(6);
    detail.doubleField1 = 1.5;
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeAccountDetail(c, detail); }));
    EXPECT_EQ(q.take(), WireBytes()
                            .i32(0)
                            .i32(3)
                            .text("t0")
                            .text("t1")
                            .text("t2")
                            .text("t3")
                            .f64(0.5)
                            .text("t4")
                            .i32(6)
                            .f64(1.5)
                            .bytes());

    q.feed(WireBytes()
               .i32(0)
               .i32(3)
               .text(std::string(200, 'a'))
               .text(std::string(64, 'b'))
               .text(std::string(32, 'c'))
               .text(std::string(16, 'd'))
               .f64(0.5)
               .text(std::string(15, 'e'))
               .i32(-8)
               .f64(1.5));
    AccountDetail decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeAccountDetail(c, decoded); }));
    EXPECT_TRUE(fieldHolds(decoded.textField0, std::string(127, 'a')));
    EXPECT_TRUE(fieldHolds(decoded.textField1, std::string(63, 'b')));
    EXPECT_TRUE(fieldHolds(decoded.textField2, std::string(31, 'c')));
    EXPECT_TRUE(fieldHolds(decoded.textField3, std::string(15, 'd')));
    EXPECT_TRUE(fieldHolds(decoded.textField4, std::string(15, 'e')));
    EXPECT_EQ(-8, static_cast<int32_t>(decoded.accountType));
    EXPECT_EQ(1.5, decoded.doubleField1);
}

TEST(FeeInfoCodec, FiveDoublesAfterVersionZero)
{
    FeeInfo fee;
    fee.doubleField0 = 1;
    fee.doubleField1 = 2;
    fee.doubleField2 = 3;
    fee.doubleField3 = 4;
    fee.doubleField4 = 5;
    // The version takes 4 bytes and the five doubles 40, which makes 44.
    const WireBytes wire = WireBytes().i32(0).f64(1).f64(2).f64(3).f64(4).f64(5);
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeFeeInfo(c, fee); }));
    EXPECT_EQ(44u, wire.size());
    EXPECT_EQ(q.take(), wire.bytes());

    q.feed(wire);
    FeeInfo decoded;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeFeeInfo(c, decoded); }));
    // Comparing raw bytes works here because the record is five doubles in 40 bytes, without
    // padding whose content could differ.
    EXPECT_EQ(0, std::memcmp(&fee, &decoded, sizeof fee));
}

TEST(ListEncoders, AccountStatesAndTextsUseTheListForm)
{
    AccountState state;
    state.intField0 = 4;
    WireQueue q;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::encodeAccountStateVector(c, {state}); }));
    // List version 0 and count 1, then the state itself: version 2, two zero doubles, the 4, and a
    // position count of 0, which is written even when there are no positions.
    EXPECT_EQ(q.take(), WireBytes().i32(0).i32(1).i32(2).f64(0).f64(0).i32(4).i32(0).bytes());

    // Texts have no version of their own in the list. The empty one still counts and takes its
    // place, so the count is 3.
    ASSERT_TRUE(q.transact([](Coder& c) { kvex::encodeStringVector(c, {"ab", "", "c"}); }));
    EXPECT_EQ(q.take(), WireBytes().i32(0).i32(3).text("ab").text("").text("c").bytes());
}
