/*
 * Declares the reference-counted base through which the business modules hand over decoded replies
 * without knowing who receives them. Control runs one way: a module calls an operation, the
 * implementer acts on it, and apart from the handle query nothing is returned. List results arrive
 * in the operation's own arguments, so no state is kept here between calls.
 */
#pragma once
// The trading library's event interface. Every business module reports each
// decoded reply and each event of its own by calling one of these operations;
// KVEXWrapper turns each into a call of the caller's KVEXCallbacks. The
// historical-data library has an interface of the same name with other
// operations, hence the namespace.
#include "framework/Platform/Ref.h"
#include "kvex/CoreRecords.h"
#include "kvex/OtherRecords.h"
#include "kvex/QueryRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// Declared outside the namespace on purpose: inside it, this would introduce a different type,
// kvex::KVEXHandle, and the handle operation would no longer return the global one.
struct KVEXHandle;

namespace kvex {

// The operations and their order form the slot table; the reservedN slots
// keep their places and are called by nothing.
class EWrapper : public QX::Ref {
public:
    EWrapper() = default;
    // Virtual through the base as well, as override requires, so deleting through a base pointer
    // still runs the implementer's destructor.
    ~EWrapper() override = default;

    virtual void connected() = 0;
    virtual void disconnected() = 0;
    virtual void disconnectAll() = 0;
    virtual void level1Data(int tickId, const Contract& contract, const std::vector<Level1Value>& level1Vector) = 0;
    // The number in a reserved name is its one-based place among the operations: this one is
    // fifth, after level1Data. Removing or inserting an operation above it would shift every later
    // slot.
    virtual void reserved5(void* p1, void* p2, void* p3) = 0;
    virtual void reserved6(void* p) = 0;
    // KVEXCallbacks has no entry that takes a list of ids, so this event has no direct counterpart
    // there.
    virtual void orderIds(const std::vector<int32_t>& orderIds) = 0;
    virtual void marketDepth(int tickerId, const Contract& contract, std::string marketMaker, int side, double price,
                             int size, int checksum) = 0;
    virtual void reserved9(void* p) = 0;
    virtual void reserved10(int i, void* p) = 0;
    virtual void reserved11(int i1, int i2, double d) = 0;
    virtual void reserved12(int i) = 0;
    virtual void reserved13(int i, void* p) = 0;
    // Carries the full server list and the rights, in the types that HandleServices takes to
    // connect modules and pass on rights. The caller's entry of this name receives only the two
    // numbers and a text.
    virtual void loginResult(int userId, int loginCode, const std::vector<AddressInfo>& loginMessage,
                             const std::vector<Authority>& authority) = 0;
    virtual void accountInfo(int tickerId, const AccountInfo* info) = 0;
    virtual void historicalData(int tickerId, const std::string& date, double open, double high, double low,
                                double close, int volume, int barCount) = 0;
    virtual void error(int id, int code, const std::string& message) = 0;
    virtual void orderState(int tickerId, const Order& order, const OrderState& state, const Contract& contract) = 0;
    virtual void orderList(const std::vector<OrderList>& orderList) = 0;
    virtual void reserved20(void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4,
                            double d5) = 0;
    virtual void portfolio(const std::vector<PositionStruct>& positionList) = 0;
    virtual void marketData(int tickId, const Contract& contract, double price, int64_t time, int volume) = 0;
    virtual void newsBulletin(int tickerId, const std::string& category, const std::string& message) = 0;
    virtual void infoMessage(const std::string& info) = 0;
    // This and the next three share one signature, so swapping two of them in a call or an
    // override compiles without complaint.
    virtual void dayPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) = 0;
    virtual void dayFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) = 0;
    virtual void historyPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) = 0;
    virtual void historyFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) = 0;
    virtual void deliveryOrders(int tickId, const std::vector<DeliveryOrderStruct>& deliverOrderList, int sendFlag) = 0;
    virtual void rqPos(int tickId, std::vector<RQPostionStruct> vec, int sendFlag) = 0;
    // secType is a number here but a string in the caller's entry, so it has to be converted on
    // the way.
    virtual void riskNotice(int time, std::string title, std::string text, int secType) = 0;
    virtual void riskParam(int type, double value) = 0;
    virtual void fee(const FeeInfo* fee) = 0;
    virtual void reserved34() = 0;
    virtual void updateVersion(const std::string& versionNum) = 0;
    virtual void symbolList(std::vector<SymbolStruct> vec, int sendFlag) = 0;
    virtual void statement(std::string enStatement, std::string zhStatement, std::string type, int last) = 0;
    virtual void userAccountState(int stateType, int secType) = 0;
    virtual void news(std::string type, std::string title, std::string href, std::string time) = 0;
    virtual void profitList(int tickId, const std::vector<ProfitStruct>& profitList, int sendFlag) = 0;
    // A plain pointer that keeps nothing alive: the handle is not reference counted, and
    // finishDestroy deletes it.
    virtual KVEXHandle* handle() = 0;
    // These last three have empty bodies, unlike the pure operations above: an implementer that
    // leaves one out still compiles and silently drops that event.
    virtual void newsFromJava(const std::string&) {}
    virtual void mtNewsFromJava(const std::string&) {}
    virtual void yjNewsFromJava(const std::string&) {}
};

} // namespace kvex
