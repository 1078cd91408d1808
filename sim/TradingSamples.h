#pragma once
// The values the trading servers' default replies carry. Element i (0-based)
// of a default list is sampleX(i), so a test can compare what arrived with
// the same call. Every field differs from its neighbours, so a field read in
// the wrong place shows.
#include "sim/TradingRecords.h"

#include <cstdint>

namespace sim {

// contractId 1000+i, symbol "SYM<i>", secType "FUT", exchange "SHFE",
// currency "CNY", localSymbol "SYM<i>.SHFE".
Contract sampleContract(int32_t i);
// longField0..2 10+i, 20+i, 30+i; doubleField0..1 1.5+i, 2.5+i; textField0..1
// "a<i>", "b<i>"; intField0 40+i; tradeType 1, quotationType 2, accountType 3.
Order sampleOrder(int32_t i);
// intField0..2 1+i, 2+i, 3+i; doubleField0 4.5+i.
OrderState sampleOrderState(int32_t i);
// 1000.5, 2000.5, 3000.5, 4000.5.
AccountInfo sampleAccountInfo();
// longField0 500+i with sampleContract(i), sampleOrder(i), sampleOrderState(i).
OrderList sampleOrderList(int32_t i);
// sampleContract(i); intField0..2 1+i, 2+i, 3+i; doubleField0..4 0.5+i .. 4.5+i.
PositionStruct samplePosition(int32_t i);
// longField0 11+i, stringField0 "a<i>", longField1 22+i, stringField1 "b<i>",
// stringField2 "c<i>", doubleField0 1.5+i, intField0 7+i, doubleField1..4
// 2.5+i .. 5.5+i.
DeliveryOrderStruct sampleDeliveryOrder(int32_t i);
// longField0..2 1+i, 2+i, 3+i; stringField0 "y<i>", stringField1 "x<i>".
RQPostionStruct sampleRQPosition(int32_t i);
// textField0..2 "p<i>", "q<i>", "r<i>"; doubleField0..2 0.25+i, 0.5+i, 0.75+i.
ProfitStruct sampleProfit(int32_t i);
// stringFieldK "s<K>-<i>".
SymbolStruct sampleSymbol(int32_t i);
// tickType 1+i, value "<100+i>.5".
Level1Value sampleLevel1Value(int32_t i);
// price 10.25+i, time 1000+i, volume 100+i.
Tick sampleTick(int32_t i);
// marketMaker "MM<i>", side i%2, price 10+0.5*i, size 10+i, checksum i.
DepthRow sampleDepthRow(int32_t i);
// type "type<i>", title "title<i>", href "http://127.0.0.1/news/<i>",
// time "20240101 09:30:00".
NewsItem sampleNews(int32_t i);

} // namespace sim
