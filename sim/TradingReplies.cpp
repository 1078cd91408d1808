#include "sim/TradingReplies.h"

#include "sim/ByteWriter.h"
#include "sim/TradingCodec.h"
#include "sim/TradingProtocol.h"

namespace sim {

namespace {

// The leading 1 is the message version, separate from the version words that records and lists in
// the body carry themselves.
ByteWriter header(int32_t code)
{
    ByteWriter w;
    w.i32(1).i32(code);
    return w;
}

// Two codes travel here: replyCode in the header names the message, code in the body names the
// error. loginErrorReply(7, 5, "x") gives 1, 55, 7, 5, "x".
std::string errorReply(int32_t replyCode, int32_t tickId, int32_t code, const std::string& message)
{
    ByteWriter w = header(replyCode);
    w.i32(tickId).i32(code).text(message);
    return w.bytes();
}

std::string ordersReply(int32_t replyCode, int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag)
{
    ByteWriter w = header(replyCode);
    w.i32(tickId).list(orders, writeOrderList).i32(sendFlag);
    return w.bytes();
}

std::string textReply(int32_t replyCode, const std::string& text)
{
    ByteWriter w = header(replyCode);
    w.text(text);
    return w.bytes();
}

} // namespace

std::string loginResultReply(int32_t userId, int32_t loginCode, const std::vector<AddressInfo>& addresses,
                             const std::vector<int32_t>& authorities)
{
    ByteWriter w = header(kLoginResult);
    w.i32(userId).i32(loginCode).list(addresses, writeAddressInfo);
    writeIntList(w, authorities);
    return w.bytes();
}

std::string loginErrorReply(int32_t tickId, int32_t code, const std::string& message)
{
    return errorReply(kLoginError, tickId, code, message);
}

std::string heartbeatReply()
{
    return headerOnly(kHeartbeatReply);
}

std::string tradeErrorReply(int32_t tickId, int32_t code, const std::string& message)
{
    return errorReply(kTradeError, tickId, code, message);
}

std::string orderStatusReply(int32_t tickerId, const Order& order, const OrderState& state, const Contract& contract)
{
    ByteWriter w = header(kOrderStatus);
    w.i32(tickerId);
    writeOrder(w, order);
    writeOrderState(w, state);
    writeContract(w, contract);
    return w.bytes();
}

// The ids are the whole body: no ticker id in front and no flag behind.
std::string orderIdsReply(const std::vector<int32_t>& ids)
{
    ByteWriter w = header(kOrderIds);
    writeIntList(w, ids);
    return w.bytes();
}

std::string marketDataErrorReply(int32_t tickId, int32_t code, const std::string& message)
{
    return errorReply(kMarketDataError, tickId, code, message);
}

std::string marketDepthReply(int32_t tickerId, const Contract& contract, const DepthRow& row)
{
    ByteWriter w = header(kMarketDepth);
    w.i32(tickerId);
    writeContract(w, contract);
    // The row's fields are written straight into the body, so no version word stands between the
    // contract and marketMaker. The checksum is sent as given, not computed, which lets a test
    // send one that does not match.
    w.text(row.marketMaker).i32(row.side).f64(row.price).i32(row.size).i32(row.checksum);
    return w.bytes();
}

std::string marketDataReply(int32_t tickId, const Contract& contract, const Tick& tick)
{
    ByteWriter w = header(kMarketData);
    w.i32(tickId);
    writeContract(w, contract);
    // As in the depth reply, the tick has no version word of its own; the price follows the
    // contract directly.
    w.f64(tick.price).i32(tick.time).i32(tick.volume);
    return w.bytes();
}

std::string level1DataReply(int32_t tickId, const Contract& contract, const std::vector<Level1Value>& values)
{
    ByteWriter w = header(kLevel1Data);
    w.i32(tickId);
    writeContract(w, contract);
    w.list(values, writeLevel1Value);
    return w.bytes();
}

// Its code 9 is also that of the request kReqAccountState; the two do not clash because they
// travel in opposite directions.
std::string accountInfoReply(int32_t tickerId, const AccountInfo& info)
{
    ByteWriter w = header(kAccountInfo);
    w.i32(tickerId);
    writeAccountInfo(w, info);
    return w.bytes();
}

// Carries neither a ticker id nor a send flag, so the client cannot tell from the body which
// request it answers.
std::string portfolioReply(const std::vector<PositionStruct>& positions)
{
    ByteWriter w = header(kPortfolio);
    w.list(positions, writePositionStruct);
    return w.bytes();
}

std::string dayPlacedOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag)
{
    return ordersReply(kDayPlacedOrders, tickId, orders, sendFlag);
}

std::string dayFilledOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag)
{
    return ordersReply(kDayFilledOrders, tickId, orders, sendFlag);
}

std::string historyPlacedOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag)
{
    return ordersReply(kHistoryPlacedOrders, tickId, orders, sendFlag);
}

std::string historyFilledOrdersReply(int32_t tickId, const std::vector<OrderList>& orders, int32_t sendFlag)
{
    return ordersReply(kHistoryFilledOrders, tickId, orders, sendFlag);
}

std::string deliveryOrdersReply(int32_t tickId, const std::vector<DeliveryOrderStruct>& orders, int32_t sendFlag)
{
    ByteWriter w = header(kDeliveryOrders);
    w.i32(tickId).list(orders, writeDeliveryOrderStruct).i32(sendFlag);
    return w.bytes();
}

std::string rqPosReply(int32_t tickId, const std::vector<RQPostionStruct>& positions, int32_t sendFlag)
{
    ByteWriter w = header(kRQPos);
    w.i32(tickId).list(positions, writeRQPostionStruct).i32(sendFlag);
    return w.bytes();
}

std::string profitListReply(int32_t tickId, const std::vector<ProfitStruct>& profits, int32_t sendFlag)
{
    ByteWriter w = header(kProfitList);
    w.i32(tickId).list(profits, writeProfitStruct).i32(sendFlag);
    return w.bytes();
}

// Sends the same elements as ordersReply but without the id and flag around them; a client that
// read it as one of those replies would take the list version for a tickId.
std::string orderListReply(const std::vector<OrderList>& orders)
{
    ByteWriter w = header(kOrderList);
    w.list(orders, writeOrderList);
    return w.bytes();
}

std::string queryErrorReply(int32_t tickId, int32_t code, const std::string& message)
{
    return errorReply(kQueryError, tickId, code, message);
}

std::string riskNoticeReply(int32_t time, const std::string& title, const std::string& text, int32_t secType)
{
    ByteWriter w = header(kRiskNotice);
    w.i32(time).text(title).text(text).i32(secType);
    return w.bytes();
}

std::string riskParamReply(int32_t type, double value)
{
    ByteWriter w = header(kRiskParam);
    w.i32(type).f64(value);
    return w.bytes();
}

std::string userAccountStateReply(int32_t stateType, int32_t secType)
{
    ByteWriter w = header(kUserAccountState);
    w.i32(stateType).i32(secType);
    return w.bytes();
}

std::string updateVersionReply(const std::string& versionNum)
{
    return textReply(kUpdateVersion, versionNum);
}

// Ends with a send flag like the query lists, but starts with the list itself, as there is no
// tickId.
std::string symbolListReply(const std::vector<SymbolStruct>& symbols, int32_t sendFlag)
{
    ByteWriter w = header(kSymbolList);
    w.list(symbols, writeSymbolStruct).i32(sendFlag);
    return w.bytes();
}

std::string statementReply(const std::string& enStatement, const std::string& zhStatement, const std::string& type,
                           int32_t last)
{
    ByteWriter w = header(kStatement);
    w.text(enStatement).text(zhStatement).text(type).i32(last);
    return w.bytes();
}

// The four texts go out one after another without a record version, in the order the struct
// declares them.
std::string newsReply(const NewsItem& item)
{
    ByteWriter w = header(kNews);
    w.text(item.type).text(item.title).text(item.href).text(item.time);
    return w.bytes();
}

// This builder and the next two send the same body, a single text, under codes 772, 773 and 774;
// only the code tells the client which request is answered.
std::string newsFromJavaReply(const std::string& text)
{
    return textReply(kNewsFromJava, text);
}

std::string mtNewsFromJavaReply(const std::string& text)
{
    return textReply(kMTNewsFromJava, text);
}

std::string yjNewsFromJavaReply(const std::string& text)
{
    return textReply(kYJNewsFromJava, text);
}

} // namespace sim
