#pragma once
// Decoders of the records that the query, symbol and market-data servers
// answer with; the library sends none of them. Same rules as the core codecs.
#include "framework/base/Coder.h"
#include "kvex/QueryRecords.h"

#include <vector>

namespace kvex {

bool decodeOrderList(Coder& coder, OrderList& order);
bool decodeOrderListVector(Coder& coder, std::vector<OrderList>& orders);
bool decodePositionStruct(Coder& coder, PositionStruct& position);
bool decodePositionStructVector(Coder& coder, std::vector<PositionStruct>& positions);
bool decodeDeliveryOrderStruct(Coder& coder, DeliveryOrderStruct& order);
bool decodeDeliveryOrderStructVector(Coder& coder, std::vector<DeliveryOrderStruct>& orders);
bool decodeRQPostionStruct(Coder& coder, RQPostionStruct& position);
bool decodeRQPostionStructVector(Coder& coder, std::vector<RQPostionStruct>& positions);
bool decodeProfitStruct(Coder& coder, ProfitStruct& profit);
bool decodeProfitStructVector(Coder& coder, std::vector<ProfitStruct>& profits);
bool decodeSymbolStruct(Coder& coder, SymbolStruct& symbol);
bool decodeSymbolStructVector(Coder& coder, std::vector<SymbolStruct>& symbols);
bool decodeLevel1Value(Coder& coder, Level1Value& value);
bool decodeLevel1ValueVector(Coder& coder, std::vector<Level1Value>& values);

} // namespace kvex
