// Field orders of the query and market records, which differ from their
// struct orders in places, and the widths of their fixed texts.
#include "kvex/QueryRecordCodec.h"
#include "tests/kvex/RecordBytes.h"

#include <gtest/gtest.h>

using namespace kvextest;

TEST(OrderListCodec, NestedVersionZeroContractAndOrderLeaveTheirOptionalFieldsZero)
{
    WireQueue q;
    q.feed(WireBytes().i32(0).i32(1).append(WireBytes()
                                                .i32(1)
                                                .i32(55)
                                                .append(contractBytes(0, 0, "m", "FUT", "DCE"))
                                                .append(orderBytes(0, 20))
                                                .append(orderStateBytes(3, 1, 2, 9.5))));
    std::vector<OrderList> orders;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeOrderListVector(c, orders); }));
    ASSERT_EQ(1u, orders.size());
    const OrderList& o = orders[0];
    EXPECT_EQ(55, o.longField0);
    EXPECT_EQ(0, o.contract.contractId);
    EXPECT_TRUE(fieldHolds(o.contract.symbol, "m"));
    EXPECT_TRUE(fieldHolds(o.contract.exchange, "DCE"));
    EXPECT_EQ(20, o.order.longField0);
    EXPECT_EQ(22, o.order.longField2);
    EXPECT_EQ(20.25, o.order.doubleField1);
    EXPECT_EQ(0, o.order.intField0);
    EXPECT_EQ(0, static_cast<int32_t>(o.order.tradeType));
    EXPECT_EQ(0, static_cast<int32_t>(o.order.quotationType));
    EXPECT_EQ(0, static_cast<int32_t>(o.order.accountType));
    EXPECT_EQ(1, o.state.intField0);
    EXPECT_EQ(2, o.state.intField1);
    EXPECT_EQ(3, o.state.intField2);
    EXPECT_EQ(9.5, o.state.doubleField0);
    EXPECT_EQ(0, q.used());
}

TEST(PositionStructCodec, ContractThenThreeIntegersThenFiveDoubles)
{
    WireQueue q;
    q.feed(WireBytes()
               .i32(3)
               .append(contractBytes(1, 8, "au"))
               .i32(1)
               .i32(2)
               .i32(3)
               .f64(1.5)
               .f64(2.5)
               .f64(3.5)
               .f64(4.5)
               .f64(5.5));
    PositionStruct p;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodePositionStruct(c, p); }));
    EXPECT_EQ(8, p.contract.contractId);
    EXPECT_TRUE(fieldHolds(p.contract.symbol, "au"));
    EXPECT_EQ(1, p.intField0);
    EXPECT_EQ(2, p.intField1);
    EXPECT_EQ(3, p.intField2);
    EXPECT_EQ(1.5, p.doubleField0);
    EXPECT_EQ(5.5, p.doubleField4);
}

TEST(DeliveryOrderStructCodec, TextsSitBetweenTheIntegers)
{
    WireQueue q;
    q.feed(
        WireBytes().i32(1).i32(11).text("a").i32(22).text("b").text("c").f64(1.5).i32(7).f64(2.5).f64(3.5).f64(4.5).f64(
            5.5));
    DeliveryOrderStruct d;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeDeliveryOrderStruct(c, d); }));
    EXPECT_EQ(11, d.longField0);
    EXPECT_EQ("a", d.stringField0);
    EXPECT_EQ(22, d.longField1);
    EXPECT_EQ("b", d.stringField1);
    EXPECT_EQ("c", d.stringField2);
    EXPECT_EQ(1.5, d.doubleField0);
    EXPECT_EQ(7, d.intField0);
    EXPECT_EQ(2.5, d.doubleField1);
    EXPECT_EQ(3.5, d.doubleField2);
    EXPECT_EQ(4.5, d.doubleField3);
    EXPECT_EQ(5.5, d.doubleField4);
}

TEST(RQPostionStructCodec, SecondTextFirstAndNoIntField0)
{
    WireQueue q;
    // stringField1 leads and stringField0 closes the record, the reverse of their numbering.
    q.feed(WireBytes().i32(1).text("x").i32(1).i32(2).i32(3).text("y"));
    RQPostionStruct r;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeRQPostionStruct(c, r); }));
    EXPECT_EQ("x", r.stringField1);
    EXPECT_EQ(1, r.longField0);
    EXPECT_EQ(2, r.longField1);
    EXPECT_EQ(3, r.longField2);
    EXPECT_EQ("y", r.stringField0);
    // The wire has no value for this field, so it keeps the zero the record started with.
    EXPECT_EQ(0, r.intField0);
    EXPECT_EQ(0, q.used());
}

TEST(ProfitStructCodec, TextsAreCutToTheirFieldsAndAnEmptyOneLeavesZeros)
{
    WireQueue q;
    // The 60 byte text is cut to 49, as its field has 50 bytes with the NUL, while the 31 byte one
    // fits whole. The doubles behind them come out right only if the cut text was consumed in
    // full.
    q.feed(WireBytes().i32(1).text("").text(std::string(60, 'b')).text(std::string(31, 'c')).f64(1).f64(2).f64(3));
    ProfitStruct p;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeProfitStruct(c, p); }));
    EXPECT_TRUE(fieldHolds(p.textField0, ""));
    EXPECT_TRUE(fieldHolds(p.textField1, std::string(49, 'b')));
    EXPECT_TRUE(fieldHolds(p.textField2, std::string(31, 'c')));
    EXPECT_EQ(1, p.doubleField0);
    EXPECT_EQ(2, p.doubleField1);
    EXPECT_EQ(3, p.doubleField2);
}

TEST(SymbolStructCodec, EightTextsInOrderKeepingEveryByte)
{
    WireBytes w;
    w.i32(1);
    // Each text is three bytes: an f, a NUL and the digit. The explicit length 2 keeps the NUL,
    // where a plain literal would end at the f. Reading the text back as a C string would lose the
    // digit and make all eight look alike.
    for (int i = 0; i < 8; ++i)
        w.text(std::string("f\0", 2) + std::to_string(i));
    WireQueue q;
    q.feed(w);
    SymbolStruct s;
    ASSERT_TRUE(q.transact([&](Coder& c) { kvex::decodeSymbolStruct(c, s); }));
    const std::string* fields[] = {&s.stringField0, &s.stringField1, &s.stringField2, &s.stringField3,
                                   &s.stringField4, &s.stringField5, &s.stringField6, &s.stringField7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::string("f\0", 2) + std::to_string(i), *fields[i]);
}

TEST(Level1ValueCodec, ValueHoldsAtMost123Bytes)
{
    struct Case {
        size_t wireLength;
        size_t kept;
    };
    // The exact fit, the first length that is cut, one far beyond the field, and the empty text.
    for (const Case tc : {Case{123, 123}, Case{124, 123}, Case{1000, 123}, Case{0, 0}}) {
        SCOPED_TRACE(tc.wireLength);
        WireQueue q;
        // The trailing 31337 marks the end of the record: for a text of 1000 bytes it is found
        // only if all 1000 were consumed and not just the 123 kept.
        q.feed(WireBytes().i32(1).i32(-4).text(std::string(tc.wireLength, 'v')).i32(31337));
        Level1Value v;
        int32_t next = 0;
        ASSERT_TRUE(q.transact([&](Coder& c) {
            kvex::decodeLevel1Value(c, v);
            c.decode(next);
        }));
        EXPECT_EQ(-4, v.tickType);
        EXPECT_TRUE(fieldHolds(v.value, std::string(tc.kept, 'v')));
        // The last byte of the 124 byte field, which must stay NUL even when the text was cut.
        EXPECT_EQ('\0', v.value[123]);
        EXPECT_EQ(31337, next);
    }
}
