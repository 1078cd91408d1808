#pragma once
// The trading records as the simulated back-end holds them. Every text is a
// std::string, so a test can put any bytes on the wire (longer than the
// library's fixed fields, embedded NULs); every integer is 32 bits wide. The
// historical-data contract (four texts) is SimContract of SimProtocol.h.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Contract {
    int32_t version = 1; // below 1 the wire form carries no contractId
    int32_t contractId = 0;
    std::string symbol;
    std::string secType;
    std::string exchange;
    std::string currency;
    std::string localSymbol;
};

struct Order {
    int32_t version = 1; // below 1 the wire form ends after doubleField1
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    int32_t longField2 = 0;
    double doubleField0 = 0;
    double doubleField1 = 0;
    std::string textField0;
    std::string textField1;
    int32_t intField0 = 0;
    int32_t tradeType = 0;
    int32_t quotationType = 0;
    int32_t accountType = 0;
};

struct OrderState {
    int32_t intField0 = 0;
    int32_t intField1 = 0;
    int32_t intField2 = 0;
    double doubleField0 = 0;
};

struct AccountInfo {
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
};

// Server ids of the login reply's address list.
enum ServerId : int32_t {
    kNoServer = 0,
    kOrderQueryServer = 1,
    kAccountQueryServer = 2,
    kMarketDataServer = 3,
    kTradeServer = 4,
    kDomesticMarketDataServer = 5,
    kTradeAltServer = 6,
    kRiskServer = 8,
    kNewsServer = 9,
    kJavaNewsServer = 10,
};

struct AddressInfo {
    int32_t id = kNoServer;
    std::string host;
    int32_t port = 0;
};

// Rights of the login reply; other values travel as they are.
enum AuthorityValue : int32_t { kAuthStock = 0, kAuthFutures = 1 };

struct OrderList {
    int32_t longField0 = 0;
    Contract contract;
    Order order;
    OrderState state;
};

struct PositionStruct {
    Contract contract;
    int32_t intField0 = 0;
    int32_t intField1 = 0;
    int32_t intField2 = 0;
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
    double doubleField4 = 0;
};

struct DeliveryOrderStruct {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    std::string stringField0;
    std::string stringField1;
    std::string stringField2;
    double doubleField0 = 0;
    int32_t intField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
    double doubleField4 = 0;
};

// intField0 of the library's record does not travel, so it is not here.
struct RQPostionStruct {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    int32_t longField2 = 0;
    std::string stringField0;
    std::string stringField1;
};

struct ProfitStruct {
    std::string textField0;
    std::string textField1;
    std::string textField2;
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
};

struct SymbolStruct {
    std::string stringField0;
    std::string stringField1;
    std::string stringField2;
    std::string stringField3;
    std::string stringField4;
    std::string stringField5;
    std::string stringField6;
    std::string stringField7;
};

struct Level1Value {
    int32_t tickType = 0;
    std::string value;
};

// The bodies of a tick (reply 19) and of a market-depth row (reply 12)
// after their ticker id and contract.
struct Tick {
    double price = 0;
    int32_t time = 0;
    int32_t volume = 0;
};

struct DepthRow {
    std::string marketMaker;
    int32_t side = 0;
    double price = 0;
    int32_t size = 0;
    int32_t checksum = 0;
};

struct NewsItem {
    std::string type;
    std::string title;
    std::string href;
    std::string time;
};

} // namespace sim
