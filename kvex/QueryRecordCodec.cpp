/*
 * Turns received bytes into query, symbol and market-data records, one field at a time. A
 * single-record decoder drops the version word, fills the fields in wire order and reports at the
 * end whether the coder is still valid; the vector decoders pass it to decodeList for the
 * elements. The order of the calls is the format: moving one, even to match the struct, would put
 * values into the wrong fields. After a false result a record may be partly filled.
 */
#include "kvex/QueryRecordCodec.h"

#include "kvex/CoreRecordCodec.h"
#include "framework/base/FieldCodec.h"
#include "framework/base/ListCodec.h"

namespace kvex {

bool decodeOrderList(Coder& coder, OrderList& order)
{
    decodeVersion(coder);
    coder.decode(order.longField0);
    // The three nested records are read by the core codecs, so a change to their wire layout
    // changes this record too.
    decodeContract(coder, order.contract);
    decodeOrder(coder, order.order);
    decodeOrderState(coder, order.state);
    return coder.isValid();
}

bool decodeOrderListVector(Coder& coder, std::vector<OrderList>& orders)
{
    return decodeList(coder, orders, decodeOrderList);
}

bool decodePositionStruct(Coder& coder, PositionStruct& position)
{
    // No field here depends on the version, yet reading it moves the coder past the word to the
    // contract.
    decodeVersion(coder);
    decodeContract(coder, position.contract);
    coder.decode(position.intField0);
    coder.decode(position.intField1);
    coder.decode(position.intField2);
    coder.decode(position.doubleField0);
    coder.decode(position.doubleField1);
    coder.decode(position.doubleField2);
    coder.decode(position.doubleField3);
    coder.decode(position.doubleField4);
    return coder.isValid();
}

bool decodePositionStructVector(Coder& coder, std::vector<PositionStruct>& positions)
{
    return decodeList(coder, positions, decodePositionStruct);
}

// Wire order differs from field order: the texts sit between the integers.
bool decodeDeliveryOrderStruct(Coder& coder, DeliveryOrderStruct& order)
{
    decodeVersion(coder);
    coder.decode(order.longField0);
    coder.decode(order.stringField0);
    coder.decode(order.longField1);
    coder.decode(order.stringField1);
    coder.decode(order.stringField2);
    coder.decode(order.doubleField0);
    // The integer stands between the first double and the other four, here and in the struct
    // alike.
    coder.decode(order.intField0);
    coder.decode(order.doubleField1);
    coder.decode(order.doubleField2);
    coder.decode(order.doubleField3);
    coder.decode(order.doubleField4);
    return coder.isValid();
}

bool decodeDeliveryOrderStructVector(Coder& coder, std::vector<DeliveryOrderStruct>& orders)
{
    return decodeList(coder, orders, decodeDeliveryOrderStruct);
}

// The second text comes first; intField0 is not on the wire.
bool decodeRQPostionStruct(Coder& coder, RQPostionStruct& position)
{
    decodeVersion(coder);
    coder.decode(position.stringField1);
    // The three integers lie between the two texts. intField0 is left untouched, so it is 0 only
    // because a fresh record starts that way.
    coder.decode(position.longField0);
    coder.decode(position.longField1);
    coder.decode(position.longField2);
    coder.decode(position.stringField0);
    return coder.isValid();
}

bool decodeRQPostionStructVector(Coder& coder, std::vector<RQPostionStruct>& positions)
{
    return decodeList(coder, positions, decodeRQPostionStruct);
}

bool decodeProfitStruct(Coder& coder, ProfitStruct& profit)
{
    decodeVersion(coder);
    // These are char arrays of fixed size, so decodeText takes the place of the coder's own string
    // decoding.
    decodeText(coder, profit.textField0);
    decodeText(coder, profit.textField1);
    decodeText(coder, profit.textField2);
    coder.decode(profit.doubleField0);
    coder.decode(profit.doubleField1);
    coder.decode(profit.doubleField2);
    return coder.isValid();
}

bool decodeProfitStructVector(Coder& coder, std::vector<ProfitStruct>& profits)
{
    return decodeList(coder, profits, decodeProfitStruct);
}

bool decodeSymbolStruct(Coder& coder, SymbolStruct& symbol)
{
    decodeVersion(coder);
    // All eight fields are strings, so two swapped lines would still compile and decode; the order
    // alone tells them apart.
    coder.decode(symbol.stringField0);
    coder.decode(symbol.stringField1);
    coder.decode(symbol.stringField2);
    coder.decode(symbol.stringField3);
    coder.decode(symbol.stringField4);
    coder.decode(symbol.stringField5);
    coder.decode(symbol.stringField6);
    coder.decode(symbol.stringField7);
    return coder.isValid();
}

bool decodeSymbolStructVector(Coder& coder, std::vector<SymbolStruct>& symbols)
{
    return decodeList(coder, symbols, decodeSymbolStruct);
}

bool decodeLevel1Value(Coder& coder, Level1Value& value)
{
    decodeVersion(coder);
    coder.decode(value.tickType);
    // The value stays text whatever tickType holds; nothing here converts it to a number.
    decodeText(coder, value.value);
    return coder.isValid();
}

bool decodeLevel1ValueVector(Coder& coder, std::vector<Level1Value>& values)
{
    return decodeList(coder, values, decodeLevel1Value);
}

} // namespace kvex
