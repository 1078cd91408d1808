#pragma once
// The trading protocol as the simulated back-end sees it: the message codes,
// the client messages each server role parses, and the parsed form of one.
#include "sim/ServerWire.h"
#include "sim/TradingRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Client messages carry the fields noted beside them, in wire order.
enum TradingCode : int32_t {
    // Login server.
    kLoginHello = 1,      // no body: the client's first message
    kLoginRequest = 3,    // text user, text password, text mac, int value, text network
    kCreateUser = 80,     // six texts, int value
    kUpdatePassword = 81, // text user, text old password, text new password, int value
    kHeartbeat = 89,      // no body
    kLoginResult = 18,
    kLoginError = 55,
    kHeartbeatReply = 96,
    // The first message on a trade, query or risk connection.
    kIdentify = 1, // int userId
    // Trade server.
    kSubscribeOrderState = 4, // no body
    kCancelOrder = 10,        // int a, int b, text s
    kPlaceOrder = 15,         // int orderId, Contract, Order
    kReqOrderId = 21,         // int n
    kTradeError = 11,
    kOrderStatus = 14,
    kOrderIds = 22,
    // Market-data servers.
    kMarketDataIdentify = 57,  // int userId
    kSubscribeMarketDepth = 5, // int tickerId, Contract, int n
    kSubscribeLevel1Data = 84, // int tickerId, Contract
    kSubscribeMarketData = 6,  // int tickerId, Contract
    kCancelMarketData = 24,    // int tickerId
    kCancelLevel1Data = 85,    // int tickerId
    kCancelMarketDepth = 23,   // int tickerId
    kMarketDataError = 56,
    kMarketDepth = 12,
    kMarketData = 19,
    kLevel1Data = 25,
    // Query servers.
    kReqPortfolio = 33,          // no body
    kReqAccountState = 9,        // int a
    kReqHistoryPlacedOrder = 69, // int a, int b, int c
    kReqHistoryFilledOrder = 70, // int a, int b, int c
    kReqDayPlacedOrder = 35,     // int a
    kReqDayFilledOrder = 37,     // int a
    kReqDeliveryOrder = 39,      // int a, int b, int c
    kReqRQPos = 41,              // int a
    kReqSumbitOrder = 97,        // int a
    kReqProfitList = 87,         // int a
    kRecvMessage = 86,           // four texts
    kAccountInfo = 9,
    kPortfolio = 34,
    kDayPlacedOrders = 36,
    kDayFilledOrders = 38,
    kDeliveryOrders = 40,
    kRQPos = 42,
    kOrderList = 52,
    kQueryError = 65,
    kHistoryPlacedOrders = 71,
    kHistoryFilledOrders = 72,
    kProfitList = 88,
    // Risk server.
    kReqRiskParam = 46, // no body
    kRiskNotice = 43,
    kRiskParam = 47,
    kUserAccountState = 73,
    // Update server. Its one request has no code on the wire: int32 1, text,
    // int32 1; the parsed message carries kUpdateRequest.
    kUpdateRequest = 0,
    kUpdateVersion = 53,
    // Symbol replies (no server role: nothing connects the symbol module).
    kSymbolList = 67,
    kStatement = 68,
    // News server.
    kSubscribeNews = 83, // no body
    kNews = 82,
    // Java-news server.
    kReqNewsFromJava = 769,   // text
    kReqMTNewsFromJava = 770, // text
    kReqYJNewsFromJava = 771, // text
    kNewsFromJava = 772,
    kMTNewsFromJava = 773,
    kYJNewsFromJava = 774,
};

enum class Role { kLogin, kTrade, kMarketData, kQuery, kRisk, kUpdate, kNews, kJavaNews };

const char* roleName(Role role);

// One client message as a server parsed it.
struct ClientMessage {
    int32_t version = 0;
    int32_t code = 0;
    std::vector<int32_t> ints;      // its int32 fields, in wire order
    std::vector<std::string> texts; // its texts, in wire order
    std::optional<Contract> contract;
    std::optional<Order> order;
    std::string bytes; // the message exactly as it arrived
};

// Parses the client message of a role at the front of bytes. kParsed sets
// consumed; kUnknown (a code the role does not know) means the stream cannot
// be followed any further. The update request parses as version = its first
// int32, code kUpdateRequest, texts {text}, ints {its last int32}.
ParseResult parseClientMessage(Role role, const std::string& bytes, ClientMessage& out, size_t& consumed);

} // namespace sim
