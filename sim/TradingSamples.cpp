/*
 * Fills trading records with fixed values derived from an index, so the same index gives equal
 * records on every call. Composite records reuse the simpler samples with the same index, so their
 * parts can be compared on their own. The fractions used are quarters and halves, which a double
 * holds exactly, so tests can compare with ==.
 */
#include "sim/TradingSamples.h"

#include <string>

namespace sim {

namespace {

// std::to_string makes the right side a std::string, so the plus joins text instead of moving the
// pointer: numbered("SYM", 2) is "SYM2".
std::string numbered(const char* prefix, int32_t i)
{
    return prefix + std::to_string(i);
}

} // namespace

// version keeps its default of 1; below 1 the contractId would not travel.
Contract sampleContract(int32_t i)
{
    Contract c;
    c.contractId = 1000 + i;
    c.symbol = numbered("SYM", i);
    c.secType = "FUT";
    c.exchange = "SHFE";
    c.currency = "CNY";
    c.localSymbol = c.symbol + ".SHFE";
    return c;
}

// The default version of 1 matters here too, as the fields from textField0 on are sent only then.
// For i from 0 to 9 the integers that start at 10, 20, 30 and 40 stay in separate ranges.
Order sampleOrder(int32_t i)
{
    Order o;
    o.longField0 = 10 + i;
    o.longField1 = 20 + i;
    o.longField2 = 30 + i;
    o.doubleField0 = 1.5 + i;
    o.doubleField1 = 2.5 + i;
    o.textField0 = numbered("a", i);
    o.textField1 = numbered("b", i);
    o.intField0 = 40 + i;
    o.tradeType = 1;
    o.quotationType = 2;
    o.accountType = 3;
    return o;
}

OrderState sampleOrderState(int32_t i)
{
    OrderState s;
    s.intField0 = 1 + i;
    s.intField1 = 2 + i;
    s.intField2 = 3 + i;
    s.doubleField0 = 4.5 + i;
    return s;
}

AccountInfo sampleAccountInfo()
{
    AccountInfo a;
    a.doubleField0 = 1000.5;
    a.doubleField1 = 2000.5;
    a.doubleField2 = 3000.5;
    a.doubleField3 = 4000.5;
    return a;
}

OrderList sampleOrderList(int32_t i)
{
    OrderList o;
    // With i = 1 this gives 501 around contract 1001, so the record and its contract cannot be
    // confused.
    o.longField0 = 500 + i;
    o.contract = sampleContract(i);
    o.order = sampleOrder(i);
    o.state = sampleOrderState(i);
    return o;
}

PositionStruct samplePosition(int32_t i)
{
    PositionStruct p;
    p.contract = sampleContract(i);
    p.intField0 = 1 + i;
    p.intField1 = 2 + i;
    p.intField2 = 3 + i;
    p.doubleField0 = 0.5 + i;
    p.doubleField1 = 1.5 + i;
    p.doubleField2 = 2.5 + i;
    p.doubleField3 = 3.5 + i;
    p.doubleField4 = 4.5 + i;
    return p;
}

// Assigned in an interleaved order that differs from the struct's declaration; the assignments do
// not depend on each other.
DeliveryOrderStruct sampleDeliveryOrder(int32_t i)
{
    DeliveryOrderStruct d;
    d.longField0 = 11 + i;
    d.stringField0 = numbered("a", i);
    d.longField1 = 22 + i;
    d.stringField1 = numbered("b", i);
    d.stringField2 = numbered("c", i);
    d.doubleField0 = 1.5 + i;
    d.intField0 = 7 + i;
    d.doubleField1 = 2.5 + i;
    d.doubleField2 = 3.5 + i;
    d.doubleField3 = 4.5 + i;
    d.doubleField4 = 5.5 + i;
    return d;
}

RQPostionStruct sampleRQPosition(int32_t i)
{
    RQPostionStruct r;
    r.longField0 = 1 + i;
    r.longField1 = 2 + i;
    r.longField2 = 3 + i;
    r.stringField0 = numbered("y", i);
    r.stringField1 = numbered("x", i);
    return r;
}

ProfitStruct sampleProfit(int32_t i)
{
    ProfitStruct p;
    p.textField0 = numbered("p", i);
    p.textField1 = numbered("q", i);
    p.textField2 = numbered("r", i);
    p.doubleField0 = 0.25 + i;
    p.doubleField1 = 0.5 + i;
    p.doubleField2 = 0.75 + i;
    return p;
}

SymbolStruct sampleSymbol(int32_t i)
{
    // The digit before the dash is the field and the number after it the element: "s4-2" is
    // stringField4 of sampleSymbol(2).
    const std::string tail = numbered("-", i);
    SymbolStruct s;
    s.stringField0 = "s0" + tail;
    s.stringField1 = "s1" + tail;
    s.stringField2 = "s2" + tail;
    s.stringField3 = "s3" + tail;
    s.stringField4 = "s4" + tail;
    s.stringField5 = "s5" + tail;
    s.stringField6 = "s6" + tail;
    s.stringField7 = "s7" + tail;
    return s;
}

Level1Value sampleLevel1Value(int32_t i)
{
    Level1Value v;
    v.tickType = 1 + i;
    // Joined as text because std::to_string of a double would give "101.500000", not "101.5".
    v.value = std::to_string(100 + i) + ".5";
    return v;
}

Tick sampleTick(int32_t i)
{
    Tick t;
    t.price = 10.25 + i;
    t.time = 1000 + i;
    t.volume = 100 + i;
    return t;
}

DepthRow sampleDepthRow(int32_t i)
{
    DepthRow r;
    r.marketMaker = numbered("MM", i);
    // Alternates 0 and 1 as i counts up from 0, so two rows in a row cover both values.
    r.side = i % 2;
    r.price = 10 + 0.5 * i;
    r.size = 10 + i;
    // Simply the index, not a sum over the row's other fields.
    r.checksum = i;
    return r;
}

NewsItem sampleNews(int32_t i)
{
    NewsItem n;
    n.type = numbered("type", i);
    n.title = numbered("title", i);
    n.href = numbered("http://127.0.0.1/news/", i);
    // The same for every item, so items must be told apart by the other three texts.
    n.time = "20240101 09:30:00";
    return n;
}

} // namespace sim
