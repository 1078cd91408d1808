#pragma once
// Builders of every message a trading server sends, so that tests can script
// replies: alone, cut in pieces, several in one write, or next to a code the
// client does not know (headerOnly). Each returns the bytes of one message:
// int32 version 1, int32 code, then the body. The greeting of the login and
// trade servers is greeting() of ServerWire.h.
#include "sim/ServerWire.h"
#include "sim/TradingRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Login server.
std::string loginResultReply(int32_t userId, int32_t loginCode, const std::vector<AddressInfo>& addresses,
                             const std::vector<int32_t>& authorities);
std::string loginErrorReply(int32_t tickId, int32_t code, const std::string& message);
std::string heartbeatReply();

// Trade server.
std::string tradeErrorReply(int32_t tickId, int32_t code, const std::string& message);
std::string orderStatusReply(int32_t tickerId, const Order& order, const OrderState& state, const Contract& contract);
std::string orderIdsReply(const std::vector<int32_t>& ids);

// Market-data servers.
std::string marketDataErrorReply(int32_t tickId, int32_t code, const std::string& message);
std::string marketDepthReply(int32_t tickerId, const Contract& contract, const DepthRow& row);
std::string marketDataReply(int32_t tickId, const Contract& contract, const Tick& tick);
std::string level1DataReply(int32_t tickId, const Contract& contract, const std::vector<Level1Value>& values);

// Query servers.
std::string accountInfoReply(int32_t tickerId, const AccountInfo& info);
std::string portfolioReply(const std::vector<PositionStruct>& positions);
std::string dayPlacedOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag);
std::string dayFilledOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag);
std::string historyPlacedOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag);
std::string historyFilledOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag);
std::string deliveryOrdersReply(int32_t tickId, const std::vector<DeliveryOrderStruct>& orders, int32_t sendFlag);
std::string rqPosReply(int32_t tickId, const std::vector<RQPostionStruct>& positions, int32_t sendFlag);
std::string profitListReply(int32_t tickId, const std::vector<ProfitStruct>& profits, int32_t sendFlag);
std::string orderListReply(const std::vector<OrderList>& orders);
std::string queryErrorReply(int32_t tickId, int32_t code, const std::string& message);

// Risk server.
std::string riskNoticeReply(int32_t time, const std::string& title, const std::string& text, int32_t secType);
std::string riskParamReply(int32_t type, double value);
std::string userAccountStateReply(int32_t stateType, int32_t secType);

// Update server.
std::string updateVersionReply(const std::string& versionNum);

// Symbol replies, for a test that connects the symbol module by itself.
std::string symbolListReply(const std::vector<SymbolStruct>& symbols, int32_t sendFlag);
std::string statementReply(const std::string& enStatement, const std::string& zhStatement, const std::string& type,
                           int32_t last);

// News and Java-news servers.
std::string newsReply(const NewsItem& item);
std::string newsFromJavaReply(const std::string& text);
std::string mtNewsFromJavaReply(const std::string& text);
std::string yjNewsFromJavaReply(const std::string& text);

} // namespace sim
