#pragma once
// What the module protocol tests share beside the session: the requests a
// simulated server received, the events recorded since a point, and field by
// field comparisons of what a callback received with what the server sent.
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"
#include "tests/kvex/RecordBytes.h"
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvextest {

inline std::vector<uint8_t> bytesOf(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}
inline std::string stringOf(const WireBytes& w)
{
    return std::string(w.bytes().begin(), w.bytes().end());
}

// The wire form of a Contract as the library must send it: every text up to
// its first NUL and never past its field.
inline WireBytes contractWire(const Contract& c)
{
    return contractBytes(1, c.contractId, fieldText(c.symbol), fieldText(c.secType), fieldText(c.exchange),
                         fieldText(c.currency), fieldText(c.localSymbol));
}

// Matches are moved out of what requests() returns, so that has to be a fresh copy each time:
// waitForCode calls this again and again and counts the same messages anew.
inline std::vector<sim::ClientMessage> requestsOf(const sim::TradingServer& server, int32_t code)
{
    std::vector<sim::ClientMessage> out;
    for (sim::ClientMessage& m : server.requests())
        if (m.code == code)
            out.push_back(std::move(m));
    return out;
}

// n counts all matching requests the server lists, not new ones: with two already there, pass 3 to
// wait for one more.
inline bool waitForCode(const sim::TradingServer& server, int32_t code, size_t n)
{
    return waitFor([&] { return requestsOf(server, code).size() >= n; });
}

inline std::vector<TradeEvent> eventsSince(const TradingRecorder& recorder, size_t mark)
{
    // One snapshot serves both ends of the range, so events recorded meanwhile cannot disturb it.
    std::vector<TradeEvent> all = recorder.events();
    // The mark is the index of the first new event: mark 2 of 5 events gives the last three. A
    // mark past the end is cut to the size and gives an empty list.
    return std::vector<TradeEvent>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

// Waits until n events were recorded after mark, then a little longer for
// any that should not come; returns them all.
inline std::vector<TradeEvent> settleSince(const TradingRecorder& recorder, size_t mark, size_t n, int graceMs = 50)
{
    // The result is dropped, so after a timeout fewer than n events may come back, and a late
    // extra one makes it more than n. Callers have to check the size.
    waitFor([&] { return recorder.events().size() >= mark + n; });
    pause(graceMs);
    return eventsSince(recorder, mark);
}

// Texts are compared through fieldText, the rest directly. EXPECT_EQ does not stop at a mismatch,
// so one run reports every differing field.
inline void expectSame(const Contract& got, const sim::Contract& sent)
{
    EXPECT_EQ(got.contractId, sent.contractId);
    EXPECT_EQ(fieldText(got.symbol), sent.symbol);
    EXPECT_EQ(fieldText(got.secType), sent.secType);
    EXPECT_EQ(fieldText(got.exchange), sent.exchange);
    EXPECT_EQ(fieldText(got.currency), sent.currency);
    EXPECT_EQ(fieldText(got.localSymbol), sent.localSymbol);
}

inline void expectSame(const OrderList& got, const sim::OrderList& sent)
{
    EXPECT_EQ(got.longField0, sent.longField0);
    expectSame(got.contract, sent.contract);
    EXPECT_EQ(got.order.longField0, sent.order.longField0);
    EXPECT_EQ(got.order.longField1, sent.order.longField1);
    EXPECT_EQ(got.order.longField2, sent.order.longField2);
    // Doubles must match exactly, with no tolerance; a NaN sample would fail even if it arrived
    // unchanged.
    EXPECT_EQ(got.order.doubleField0, sent.order.doubleField0);
    EXPECT_EQ(got.order.doubleField1, sent.order.doubleField1);
    EXPECT_EQ(fieldText(got.order.textField0), sent.order.textField0);
    EXPECT_EQ(fieldText(got.order.textField1), sent.order.textField1);
    EXPECT_EQ(got.order.intField0, sent.order.intField0);
    // The casts compare these three as plain 32-bit numbers.
    EXPECT_EQ(static_cast<int32_t>(got.order.tradeType), sent.order.tradeType);
    EXPECT_EQ(static_cast<int32_t>(got.order.quotationType), sent.order.quotationType);
    EXPECT_EQ(static_cast<int32_t>(got.order.accountType), sent.order.accountType);
    EXPECT_EQ(got.state.intField0, sent.state.intField0);
    EXPECT_EQ(got.state.intField1, sent.state.intField1);
    EXPECT_EQ(got.state.intField2, sent.state.intField2);
    EXPECT_EQ(got.state.doubleField0, sent.state.doubleField0);
}

inline void expectSame(const PositionStruct& got, const sim::PositionStruct& sent)
{
    expectSame(got.contract, sent.contract);
    EXPECT_EQ(got.intField0, sent.intField0);
    EXPECT_EQ(got.intField1, sent.intField1);
    EXPECT_EQ(got.intField2, sent.intField2);
    EXPECT_EQ(got.doubleField0, sent.doubleField0);
    EXPECT_EQ(got.doubleField1, sent.doubleField1);
    EXPECT_EQ(got.doubleField2, sent.doubleField2);
    EXPECT_EQ(got.doubleField3, sent.doubleField3);
    EXPECT_EQ(got.doubleField4, sent.doubleField4);
}

inline void expectSame(const DeliveryOrderStruct& got, const sim::DeliveryOrderStruct& sent)
{
    EXPECT_EQ(got.longField0, sent.longField0);
    EXPECT_EQ(got.longField1, sent.longField1);
    EXPECT_EQ(got.stringField0, sent.stringField0);
    EXPECT_EQ(got.stringField1, sent.stringField1);
    EXPECT_EQ(got.stringField2, sent.stringField2);
    EXPECT_EQ(got.doubleField0, sent.doubleField0);
    EXPECT_EQ(got.intField0, sent.intField0);
    EXPECT_EQ(got.doubleField1, sent.doubleField1);
    EXPECT_EQ(got.doubleField2, sent.doubleField2);
    EXPECT_EQ(got.doubleField3, sent.doubleField3);
    EXPECT_EQ(got.doubleField4, sent.doubleField4);
}

inline void expectSame(const RQPostionStruct& got, const sim::RQPostionStruct& sent)
{
    // Expected to be 0 whatever the sample holds; only the other five fields are compared with it.
    EXPECT_EQ(got.intField0, 0);
    EXPECT_EQ(got.longField0, sent.longField0);
    EXPECT_EQ(got.longField1, sent.longField1);
    EXPECT_EQ(got.longField2, sent.longField2);
    EXPECT_EQ(got.stringField0, sent.stringField0);
    EXPECT_EQ(got.stringField1, sent.stringField1);
}

inline void expectSame(const ProfitStruct& got, const sim::ProfitStruct& sent)
{
    EXPECT_EQ(fieldText(got.textField0), sent.textField0);
    EXPECT_EQ(fieldText(got.textField1), sent.textField1);
    EXPECT_EQ(fieldText(got.textField2), sent.textField2);
    EXPECT_EQ(got.doubleField0, sent.doubleField0);
    EXPECT_EQ(got.doubleField1, sent.doubleField1);
    EXPECT_EQ(got.doubleField2, sent.doubleField2);
}

inline void expectSame(const SymbolStruct& got, const sim::SymbolStruct& sent)
{
    EXPECT_EQ(got.stringField0, sent.stringField0);
    EXPECT_EQ(got.stringField1, sent.stringField1);
    EXPECT_EQ(got.stringField2, sent.stringField2);
    EXPECT_EQ(got.stringField3, sent.stringField3);
    EXPECT_EQ(got.stringField4, sent.stringField4);
    EXPECT_EQ(got.stringField5, sent.stringField5);
    EXPECT_EQ(got.stringField6, sent.stringField6);
    EXPECT_EQ(got.stringField7, sent.stringField7);
}

inline void expectSame(const Level1Value& got, const sim::Level1Value& sent)
{
    EXPECT_EQ(got.tickType, sent.tickType);
    EXPECT_EQ(fieldText(got.value), sent.value);
}

// Every element of a received list against the samples 0, 1, ... the server sent.
template <typename Got, typename Sample>
void expectSamples(const std::vector<Got>& got, size_t count, Sample sample)
{
    // Ends this function on a wrong size, so the loop never indexes past the received list; the
    // calling test itself goes on.
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        // sample must give the same value for the same index each time, since it is called anew
        // here.
        expectSame(got[i], sample(static_cast<int32_t>(i)));
    }
}

template <typename Sample>
auto samplesOf(int32_t count, Sample sample)
{
    // decltype does not call sample; it only takes its return type, which must be a value, as a
    // vector cannot hold references.
    std::vector<decltype(sample(0))> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(sample(i));
    return out;
}

// Logs in and waits until every server the login reply names has taken its
// connection and read what the module sends first (Java news sends nothing).
inline bool loginEverywhere(TradingSession& s)
{
    sim::TradingBackEnd& b = s.backEnd();
    // The chain stops at the first wait that fails, so false does not tell which server was
    // missing.
    return s.login() && b.marketData().waitForRequests(1) && b.domesticMarketData().waitForRequests(1) &&
           b.orderQuery().waitForRequests(1) && b.accountQuery().waitForRequests(1) && b.risk().waitForRequests(1) &&
           b.news().waitForRequests(1) && b.javaNews().waitForConnections(1) && b.trade().waitForRequests(1);
}

// Offsets that cut bytes into pieces of `every` bytes.
inline std::vector<size_t> cutsEvery(size_t size, size_t every)
{
    std::vector<size_t> cuts;
    // Starts at the first cut, not at 0, and stops before the end, so no piece is empty: size 10
    // by 4 gives 4 and 8, size 8 by 4 gives only 4. every must be above 0, or the loop would not
    // advance.
    for (size_t at = every; at < size; at += every)
        cuts.push_back(at);
    return cuts;
}

} // namespace kvextest
