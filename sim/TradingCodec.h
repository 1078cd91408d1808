#pragma once
// Wire forms of the trading records, written and read with the simulated
// side's own ByteWriter and ByteReader. Every record starts with its own
// int32 version word; a list is int32 list version, int32 count, elements.
#include "sim/ByteReader.h"
#include "sim/ByteWriter.h"
#include "sim/TradingRecords.h"

#include <vector>

namespace sim {

// Version words the writers put in front of records and lists whose form
// does not depend on their version.
constexpr int32_t kRecordVersion = 1;
constexpr int32_t kListVersion = 1;

void writeContract(ByteWriter& w, const Contract& c);
void writeOrder(ByteWriter& w, const Order& o);
void writeOrderState(ByteWriter& w, const OrderState& s);
void writeAccountInfo(ByteWriter& w, const AccountInfo& a);
void writeAddressInfo(ByteWriter& w, const AddressInfo& a);
void writeOrderList(ByteWriter& w, const OrderList& o);
void writePositionStruct(ByteWriter& w, const PositionStruct& p);
void writeDeliveryOrderStruct(ByteWriter& w, const DeliveryOrderStruct& d);
void writeRQPostionStruct(ByteWriter& w, const RQPostionStruct& r);
void writeProfitStruct(ByteWriter& w, const ProfitStruct& p);
void writeSymbolStruct(ByteWriter& w, const SymbolStruct& s);
void writeLevel1Value(ByteWriter& w, const Level1Value& v);
// Lists whose elements are bare int32 values, without a version word each
// (rights, order ids).
void writeIntList(ByteWriter& w, const std::vector<int32_t>& values);

// The two records clients send (orders and subscriptions). A reader that ran
// out of bytes is spent (ByteReader::ok() is false).
Contract readContract(ByteReader& r);
Order readOrder(ByteReader& r);

} // namespace sim
