// A caller's view of the trading library: this file sees only the public
// header (its build has no other include directory of the project), so it
// fails to compile if the header leaks an internal one. The layouts and
// signatures below are the library's binary interface.
#include "kvex/kvex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

// Record layouts.
static_assert(offsetof(Contract, symbol) == 4 && offsetof(Contract, secType) == 20 &&
                  offsetof(Contract, exchange) == 36 && offsetof(Contract, currency) == 52 &&
                  offsetof(Contract, localSymbol) == 68,
              "Contract layout");
static_assert(offsetof(Order, longField2) == 8 && offsetof(Order, doubleField0) == 16 &&
                  offsetof(Order, doubleField1) == 24 && offsetof(Order, textField0) == 32 &&
                  offsetof(Order, textField1) == 42 && offsetof(Order, intField0) == 52 &&
                  offsetof(Order, tradeType) == 56 && offsetof(Order, quotationType) == 60 &&
                  offsetof(Order, accountType) == 64,
              "Order layout");
static_assert(offsetof(OrderState, intField2) == 8 && offsetof(OrderState, doubleField0) == 16, "OrderState layout");
static_assert(offsetof(OrderList, contract) == 4 && offsetof(OrderList, order) == 104 &&
                  offsetof(OrderList, state) == 176,
              "OrderList layout");
static_assert(offsetof(PositionStruct, intField0) == 100 && offsetof(PositionStruct, doubleField0) == 112,
              "PositionStruct layout");
static_assert(offsetof(ProfitStruct, textField1) == 50 && offsetof(ProfitStruct, textField2) == 100 &&
                  offsetof(ProfitStruct, doubleField0) == 136,
              "ProfitStruct layout");
static_assert(offsetof(Level1Value, value) == 4, "Level1Value layout");
static_assert(offsetof(OrderCombination, contract) == 4 && offsetof(OrderCombination, order) == 104,
              "OrderCombination layout");
static_assert(sizeof(Contract) == 100 && sizeof(Order) == 72 && sizeof(OrderState) == 24 && sizeof(AccountInfo) == 32 &&
                  sizeof(OrderList) == 200 && sizeof(PositionStruct) == 152 && sizeof(ProfitStruct) == 160 &&
                  sizeof(Level1Value) == 128 && sizeof(FeeInfo) == 40 && sizeof(OrderCombination) == 176 &&
                  sizeof(CancelOrderData) == 8 && sizeof(KVEXCallbacks) == 264,
              "record sizes");
static_assert(std::is_same<std::underlying_type<AddrressId>::type, int32_t>::value &&
                  std::is_same<std::underlying_type<Authority>::type, int32_t>::value &&
                  std::is_same<std::underlying_type<TradeType>::type, int32_t>::value,
              "32-bit enumerations");
static_assert(ADDR_ORDER_QUERY == 1 && ADDR_ACCOUNT_QUERY == 2 && ADDR_MARKET_DATA == 3 && ADDR_TRADE == 4 &&
                  ADDR_DOMESTIC_MARKET_DATA == 5 && ADDR_TRADE_ALT == 6 && ADDR_RISK == 8 && ADDR_NEWS == 9 &&
                  ADDR_JAVA2C == 10 && AUTH_STOCK == 0 && AUTH_FUTURES == 1,
              "enumeration values");

// The callback table: 33 entries of 8 bytes in this order.
#define KVEX_ENTRY_AT(name, index) static_assert(offsetof(KVEXCallbacks, name) == (index)*8, #name)
KVEX_ENTRY_AT(error, 0);
KVEX_ENTRY_AT(reserved1, 1);
KVEX_ENTRY_AT(connected, 2);
KVEX_ENTRY_AT(disconnected, 3);
KVEX_ENTRY_AT(loginResult, 4);
KVEX_ENTRY_AT(marketDepth, 5);
KVEX_ENTRY_AT(orderState, 6);
KVEX_ENTRY_AT(orderList, 7);
KVEX_ENTRY_AT(level1Data, 8);
KVEX_ENTRY_AT(marketData, 9);
KVEX_ENTRY_AT(accountInfo, 10);
KVEX_ENTRY_AT(reserved20, 11);
KVEX_ENTRY_AT(portfolio, 12);
KVEX_ENTRY_AT(infoMessage, 13);
KVEX_ENTRY_AT(dayFilledOrders, 14);
KVEX_ENTRY_AT(dayPlacedOrders, 15);
KVEX_ENTRY_AT(historyFilledOrders, 16);
KVEX_ENTRY_AT(historyPlacedOrders, 17);
KVEX_ENTRY_AT(deliveryOrders, 18);
KVEX_ENTRY_AT(rqPos, 19);
KVEX_ENTRY_AT(riskNotice, 20);
KVEX_ENTRY_AT(riskParam, 21);
KVEX_ENTRY_AT(fee, 22);
KVEX_ENTRY_AT(reserved34, 23);
KVEX_ENTRY_AT(updateVersion, 24);
KVEX_ENTRY_AT(symbolList, 25);
KVEX_ENTRY_AT(statement, 26);
KVEX_ENTRY_AT(userAccountState, 27);
KVEX_ENTRY_AT(news, 28);
KVEX_ENTRY_AT(profitList, 29);
KVEX_ENTRY_AT(newsFromJava, 30);
KVEX_ENTRY_AT(mtNewsFromJava, 31);
KVEX_ENTRY_AT(yjNewsFromJava, 32);
#undef KVEX_ENTRY_AT

// The 43 exports, by signature (decltype names them without linking them).
#define KVEX_EXPORT_IS(name, ...) static_assert(std::is_same<decltype(&name), __VA_ARGS__>::value, #name)
KVEX_EXPORT_IS(KVEXVersion, const char* (*)());
KVEX_EXPORT_IS(KVEXCreate, void* (*)());
KVEX_EXPORT_IS(KVEXDestory, void (*)(void*));
KVEX_EXPORT_IS(KVEXBindUserData, void (*)(void*, void*));
KVEX_EXPORT_IS(KVEXUserData, void* (*)(void*));
KVEX_EXPORT_IS(KVEXSetCallback, void (*)(void*, const KVEXCallbacks*));
KVEX_EXPORT_IS(KVEXTimerFunction, int (*)(void*));
KVEX_EXPORT_IS(KVEXConnect, int (*)(void*, const char*, int));
KVEX_EXPORT_IS(KVEXLoginServer, int (*)(void*, const char*, const char*, const char*, int, const char*));
KVEX_EXPORT_IS(KVEXDisconnect, void (*)(void*));
KVEX_EXPORT_IS(KVEXConnectUpdate, int (*)(void*, const char*, int, const char*));
KVEX_EXPORT_IS(KVEXCreateUser,
               int (*)(void*, const char*, const char*, const char*, const char*, const char*, const char*, int));
KVEX_EXPORT_IS(KVEXUpdatePassword, int (*)(void*, const char*, const char*, const char*, int));
KVEX_EXPORT_IS(KVEXSubscribeMarketData, int (*)(void*, int, const Contract*));
KVEX_EXPORT_IS(KVEXSubscibeLevel1Data, int (*)(void*, int, const Contract*));
KVEX_EXPORT_IS(KVEXSubscribeMarketDepth, int (*)(void*, int, const Contract*, int));
KVEX_EXPORT_IS(KVEXCancelMarketData, int (*)(void*, int, const char*));
KVEX_EXPORT_IS(KVEXCancelLevel1Data, int (*)(void*, int, const char*));
KVEX_EXPORT_IS(KVEXCancelMarketDepth, int (*)(void*, int, const char*));
KVEX_EXPORT_IS(KVEXReqOrderId, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXGetOrderId, void (*)(void*, int, std::vector<long>*));
KVEX_EXPORT_IS(KVEXPlaceOrder, int (*)(void*, int, const Contract*, const Order*));
KVEX_EXPORT_IS(KVEXCancelOrder, int (*)(void*, int, int, const char*));
KVEX_EXPORT_IS(KVEXSubscribeOrderState, int (*)(void*));
KVEX_EXPORT_IS(KVEXBachOrder, int (*)(void*, const void*));
KVEX_EXPORT_IS(KVEXBachCancelOrder, int (*)(void*, const void*));
KVEX_EXPORT_IS(KVEXReqPortfolio, int (*)(void*));
KVEX_EXPORT_IS(KVEXReqAccountState, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqProfitList, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqHistoryPlacedOrder, int (*)(void*, int, int, int));
KVEX_EXPORT_IS(KVEXReqHistoryFilledOrder, int (*)(void*, int, int, int));
KVEX_EXPORT_IS(KVEXReqDayPlacedOrder, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqDayFilledOrder, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqDeliveryOrder, int (*)(void*, int, int, int));
KVEX_EXPORT_IS(KVEXReqRQPos, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqSumbitOrder, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXRecvMessage, int (*)(void*, const char*, const char*, const char*, const char*));
KVEX_EXPORT_IS(KVEXReqRiskParam, int (*)(void*));
KVEX_EXPORT_IS(KVEXReqSymbolQuery, int (*)(void*, int));
KVEX_EXPORT_IS(KVEXReqFee, int (*)(void*));
KVEX_EXPORT_IS(KVEXReqNewsFromJava, int (*)(void*, const char*));
KVEX_EXPORT_IS(KVEXReqMTNewsFromJava, int (*)(void*, const char*));
KVEX_EXPORT_IS(KVEXReqYJNewsFromJava, int (*)(void*, const char*));
#undef KVEX_EXPORT_IS

namespace {

void onError(void*, int, int, const char*)
{
}

// Looks at the whole object, padding included, so a field added to a record later is covered
// without a change here. It suits plain data only, as the bytes are copied out with memcpy.
template <typename T>
bool allBytesZero(const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes)
        if (b != 0)
            return false;
    return true;
}

} // namespace

TEST(PublicHeader, RecordsAndTheTableStartZeroed)
{
    EXPECT_TRUE(allBytesZero(Contract()));
    EXPECT_TRUE(allBytesZero(ProfitStruct()));
    EXPECT_TRUE(allBytesZero(Level1Value()));
    EXPECT_TRUE(allBytesZero(CancelOrderData()));
    EXPECT_TRUE(allBytesZero(FeeInfo()));
    EXPECT_TRUE(allBytesZero(KVEXCallbacks()));

    // Declared without parentheses or braces, so the zeros checked below must come from the
    // record's own initializers and not from the way the caller creates it.
    const Order order;
    EXPECT_EQ(0, order.longField0);
    // Index 9 is the last byte of the ten, which shows that the field is cleared to its end.
    EXPECT_EQ('\0', order.textField1[9]);
    EXPECT_EQ(0, static_cast<int32_t>(order.accountType));
    const OrderList list;
    EXPECT_EQ(0, list.contract.contractId);
    EXPECT_EQ(0.0, list.state.doubleField0);
    // Checked field by field, because an empty string object need not consist of zero bytes.
    const AddressInfo address;
    EXPECT_TRUE(address.host.empty());
    EXPECT_EQ(0, address.port);
}

TEST(PublicHeader, CallerFillsOnlyTheEntriesItWants)
{
    KVEXCallbacks callbacks;
    callbacks.error = onError;
    // A lambda converts to a plain function pointer only while it captures nothing; state for a
    // callback has to come in through its void pointer.
    callbacks.connected = [](void*) {};
    EXPECT_NE(nullptr, callbacks.error);
    EXPECT_EQ(nullptr, callbacks.loginResult);
    // The last entry of the table, so the null default is seen to reach the end.
    EXPECT_EQ(nullptr, callbacks.yjNewsFromJava);
}
