/*
 * Lays out the function pointers through which events leave the library for the caller's code. All
 * entries start null, so a caller sets just those it wants and passes the table on. Several
 * signatures take standard strings and vectors, so caller and library must agree on the layout of
 * those types as well as on that of the table.
 */
#pragma once
// The caller's table of event entries. KVEXSetCallback copies it whole; a
// null entry is never called. Every entry receives first the handle that
// KVEXCreate returned. Texts, records and lists passed by pointer or reference
// belong to the library and are valid only during the call; strings passed by
// value become the entry's own.
#include "kvex/CoreRecords.h"
#include "kvex/OtherRecords.h"
#include "kvex/QueryRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// An entry is found by its offset, so order is part of the interface: marketData, at index 9, sits
// at byte 72 when pointers are 8 bytes wide.
struct KVEXCallbacks {
    void (*error)(void* handle, int id, int code, const char* message) = nullptr;
    void (*reserved1)(void* handle) = nullptr; // never called
    void (*connected)(void* handle) = nullptr;
    void (*disconnected)(void* handle) = nullptr;
    void (*loginResult)(void* handle, int userId, int loginCode, const char* text) = nullptr;
    void (*marketDepth)(void* handle, int tickerId, const Contract* contract, const char* marketMaker, int side,
                        double price, int size, int checksum) = nullptr;
    void (*orderState)(void* handle, int tickerId, const Order* order, const OrderState* state,
                       const Contract* contract) = nullptr;
    void (*orderList)(void* handle, const std::vector<OrderList>* orderList) = nullptr;
    // values is an array of count records.
    void (*level1Data)(void* handle, int tickId, const Contract* contract, const Level1Value* values,
                       int count) = nullptr;
    void (*marketData)(void* handle, int tickId, const Contract* contract, double price, int64_t time,
                       int volume) = nullptr;
    void (*accountInfo)(void* handle, int tickerId, const AccountInfo* info) = nullptr;
    // Named after its slot in EWrapper, where it is the twentieth operation; here it is the
    // twelfth entry, so the number is no index into this table.
    void (*reserved20)(void* handle, void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4,
                       double d5) = nullptr;
    void (*portfolio)(void* handle, const std::vector<PositionStruct>* positionList) = nullptr;
    // The int before the text has no source in EWrapper's infoMessage, which carries the text
    // alone.
    void (*infoMessage)(void* handle, int zero, const char* info) = nullptr;
    // Filled comes before placed here, the reverse of EWrapper, and both have the same type:
    // filling the table by position in the other order would compile and cross the two events.
    void (*dayFilledOrders)(void* handle, int tickId, const std::vector<OrderList>* orderList, int sendFlag) = nullptr;
    void (*dayPlacedOrders)(void* handle, int tickId, const std::vector<OrderList>* orderList, int sendFlag) = nullptr;
    void (*historyFilledOrders)(void* handle, int tickId, const std::vector<OrderList>* orderList,
                                int sendFlag) = nullptr;
    void (*historyPlacedOrders)(void* handle, int tickId, const std::vector<OrderList>* orderList,
                                int sendFlag) = nullptr;
    void (*deliveryOrders)(void* handle, int tickId, const std::vector<DeliveryOrderStruct>* deliverOrderList,
                           int sendFlag) = nullptr;
    // The list is not const, so the entry may change it in place, but must copy whatever it wants
    // to keep after returning.
    void (*rqPos)(void* handle, int tickId, std::vector<RQPostionStruct>* vec, int sendFlag) = nullptr;
    // Only title and text are the entry's own copies; secType is a reference and ends with the
    // call.
    void (*riskNotice)(void* handle, int time, std::string title, std::string text,
                       const std::string& secType) = nullptr;
    void (*riskParam)(void* handle, int type, double value) = nullptr;
    void (*fee)(void* handle, const FeeInfo* fee) = nullptr;
    void (*reserved34)(void* handle) = nullptr;
    void (*updateVersion)(void* handle, const std::string& versionNum) = nullptr;
    void (*symbolList)(void* handle, std::vector<SymbolStruct>* vec, int sendFlag) = nullptr;
    // The flag is a bool here and an int in EWrapper, where any nonzero value converts to true.
    void (*statement)(void* handle, std::string enStatement, std::string zhStatement, std::string type,
                      bool last) = nullptr;
    void (*userAccountState)(void* handle, int stateType, std::string secType) = nullptr;
    void (*news)(void* handle, const char* type, const char* title, const char* href, const char* time) = nullptr;
    void (*profitList)(void* handle, int tickId, const std::vector<ProfitStruct>* profitList, int sendFlag) = nullptr;
    // Being plain C strings, these texts end for the reader at the first zero byte.
    void (*newsFromJava)(void* handle, const char* text) = nullptr;
    void (*mtNewsFromJava)(void* handle, const char* text) = nullptr;
    void (*yjNewsFromJava)(void* handle, const char* text) = nullptr;
};

// Catches an added or dropped entry (32 entries would give 256) and a build with 4-byte pointers,
// but not two entries that trade places.
static_assert(sizeof(KVEXCallbacks) == 264, "KVEXCallbacks is 33 entries of 8 bytes");
