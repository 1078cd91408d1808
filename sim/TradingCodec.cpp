/*
 * Writes the trading records field by field and reads back the two that clients send, contract and
 * order. The sequence of calls is the wire layout, so moving one changes the format. Contract and
 * Order carry their own version, which decides whether optional fields are present; the other
 * records send kRecordVersion. Composite records nest the same writers.
 */
#include "sim/TradingCodec.h"

namespace sim {

namespace {

// Element writer for writeIntList: the value alone, with no version before it.
void writeBareInt(ByteWriter& w, int32_t v)
{
    w.i32(v);
}

} // namespace

void writeContract(ByteWriter& w, const Contract& c)
{
    w.i32(c.version);
    // With version 0 the symbol follows the version directly. readContract makes the same test,
    // and the two must agree or every later field is read from the wrong place.
    if (c.version >= 1)
        w.i32(c.contractId);
    w.text(c.symbol).text(c.secType).text(c.exchange).text(c.currency).text(c.localSymbol);
}

void writeOrder(ByteWriter& w, const Order& o)
{
    w.i32(o.version).i32(o.longField0).i32(o.longField1).text(o.textField0).i32(o.longField2);
    w.text(o.textField1).f64(o.doubleField0).f64(o.doubleField1);
    // The last four integers exist only from version 1 on; a version 0 order ends after
    // doubleField1.
    if (o.version >= 1)
        w.i32(o.intField0).i32(o.tradeType).i32(o.quotationType).i32(o.accountType);
}

// The third field travels first.
void writeOrderState(ByteWriter& w, const OrderState& s)
{
    w.i32(kRecordVersion).i32(s.intField2).i32(s.intField0).i32(s.intField1).f64(s.doubleField0);
}

void writeAccountInfo(ByteWriter& w, const AccountInfo& a)
{
    w.i32(kRecordVersion).f64(a.doubleField0).f64(a.doubleField1);
    w.f64(a.doubleField2).f64(a.doubleField3);
}

void writeAddressInfo(ByteWriter& w, const AddressInfo& a)
{
    w.i32(kRecordVersion).i32(a.id).text(a.host).i32(a.port);
}

// Each nested part brings its own version, so the list entry's kRecordVersion says nothing about
// the layout of the contract or the order inside it.
void writeOrderList(ByteWriter& w, const OrderList& o)
{
    w.i32(kRecordVersion).i32(o.longField0);
    writeContract(w, o.contract);
    writeOrder(w, o.order);
    writeOrderState(w, o.state);
}

void writePositionStruct(ByteWriter& w, const PositionStruct& p)
{
    w.i32(kRecordVersion);
    writeContract(w, p.contract);
    w.i32(p.intField0).i32(p.intField1).i32(p.intField2);
    w.f64(p.doubleField0).f64(p.doubleField1).f64(p.doubleField2).f64(p.doubleField3);
    w.f64(p.doubleField4);
}

void writeDeliveryOrderStruct(ByteWriter& w, const DeliveryOrderStruct& d)
{
    // The texts and numbers are interleaved on the wire, so fields of one type cannot be grouped
    // together here.
    w.i32(kRecordVersion).i32(d.longField0).text(d.stringField0).i32(d.longField1);
    w.text(d.stringField1).text(d.stringField2).f64(d.doubleField0).i32(d.intField0);
    w.f64(d.doubleField1).f64(d.doubleField2).f64(d.doubleField3).f64(d.doubleField4);
}

// stringField1 travels first, stringField0 last.
void writeRQPostionStruct(ByteWriter& w, const RQPostionStruct& r)
{
    w.i32(kRecordVersion).text(r.stringField1).i32(r.longField0).i32(r.longField1);
    w.i32(r.longField2).text(r.stringField0);
}

void writeProfitStruct(ByteWriter& w, const ProfitStruct& p)
{
    w.i32(kRecordVersion).text(p.textField0).text(p.textField1).text(p.textField2);
    w.f64(p.doubleField0).f64(p.doubleField1).f64(p.doubleField2);
}

void writeSymbolStruct(ByteWriter& w, const SymbolStruct& s)
{
    w.i32(kRecordVersion).text(s.stringField0).text(s.stringField1).text(s.stringField2);
    w.text(s.stringField3).text(s.stringField4).text(s.stringField5).text(s.stringField6);
    w.text(s.stringField7);
}

void writeLevel1Value(ByteWriter& w, const Level1Value& v)
{
    // The value travels as text whatever the tickType.
    w.i32(kRecordVersion).i32(v.tickType).text(v.value);
}

void writeIntList(ByteWriter& w, const std::vector<int32_t>& values)
{
    w.list(values, writeBareInt);
}

// Each field is read in a statement of its own, which fixes the order of the reads. For a version
// below 1 contractId keeps the default of Contract.
Contract readContract(ByteReader& r)
{
    Contract c;
    c.version = r.i32();
    if (c.version >= 1)
        c.contractId = r.i32();
    c.symbol = r.text();
    c.secType = r.text();
    c.exchange = r.text();
    c.currency = r.text();
    c.localSymbol = r.text();
    return c;
}

Order readOrder(ByteReader& r)
{
    Order o;
    o.version = r.i32();
    o.longField0 = r.i32();
    o.longField1 = r.i32();
    o.textField0 = r.text();
    o.longField2 = r.i32();
    o.textField1 = r.text();
    o.doubleField0 = r.f64();
    o.doubleField1 = r.f64();
    // Mirrors writeOrder: for a version below 1 nothing more is read, so the reader stays at the
    // start of whatever follows the order and the four fields keep their defaults.
    if (o.version >= 1) {
        o.intField0 = r.i32();
        o.tradeType = r.i32();
        o.quotationType = r.i32();
        o.accountType = r.i32();
    }
    return o;
}

} // namespace sim
