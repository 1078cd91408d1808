#pragma once
// The core trading records: orders, their states, account figures, the
// servers of a login reply and the user's rights. Integer fields are 32 bits
// whatever their name and every enumeration is 32 bits wide: these records
// cross the library's boundary and go on the wire field by field.
#include "kvex/Contract.h"

#include <cstdint>
#include <string>
#include <type_traits>

// The library carries these three through unchanged and defines no values of
// its own: any number the server sends is a valid value.
enum TradeType : int32_t {};
enum QuotationType : int32_t {};
enum AccountType : int32_t {};

struct Order {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    int32_t longField2 = 0;
    double doubleField0 = 0;
    double doubleField1 = 0;
    char textField0[10] = {};
    char textField1[10] = {};
    int32_t intField0 = 0;
    TradeType tradeType = {};
    QuotationType quotationType = {};
    AccountType accountType = {};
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

// Which business module a server of the login reply is for; 0 and 7 name
// no server.
enum AddrressId : int32_t {
    ADDR_ORDER_QUERY = 1,
    ADDR_ACCOUNT_QUERY = 2,
    ADDR_MARKET_DATA = 3,
    ADDR_TRADE = 4,
    ADDR_DOMESTIC_MARKET_DATA = 5,
    ADDR_TRADE_ALT = 6,
    ADDR_RISK = 8,
    ADDR_NEWS = 9,
    ADDR_JAVA2C = 10,
};

struct AddressInfo {
    AddrressId id = {};
    std::string host;
    int32_t port = 0;
};

// The logged-in user's rights; values other than these two are kept as sent.
enum Authority : int32_t {
    AUTH_STOCK = 0,
    AUTH_FUTURES = 1,
};

static_assert(sizeof(Order) == 72, "Order is 72 bytes");
static_assert(sizeof(OrderState) == 24, "OrderState is 24 bytes");
static_assert(sizeof(AccountInfo) == 32, "AccountInfo is 32 bytes");
static_assert(sizeof(TradeType) == 4 && sizeof(QuotationType) == 4 && sizeof(AccountType) == 4 &&
                  sizeof(AddrressId) == 4 && sizeof(Authority) == 4,
              "enumerations are 32 bits wide");
static_assert(std::is_trivially_copyable<Order>::value && std::is_standard_layout<Order>::value &&
                  std::is_trivially_copyable<OrderState>::value && std::is_trivially_copyable<AccountInfo>::value,
              "plain records are copied by their bytes");
