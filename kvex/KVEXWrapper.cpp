/*
 * Turns the events of the library's modules into calls of the caller's callback table. Most slots
 * ask target() for a stay in the gate together with one table entry, and do nothing when the
 * wrapper is detached or the entry is null. Order ids take another path: they collect in the pool,
 * without the gate, until a caller drains them. The login reply and the disconnect request also
 * work on the handle itself, through HandleServices.
 */
#include "kvex/KVEXWrapper.h"

#include "kvex/HandleServices.h"
#include "kvex/KVEXHandle.h"

#include <utility>

namespace {

// Security type 1 is futures; every other value is reported as stock.
std::string secTypeText(int secType)
{
    return secType == 1 ? "FUT" : "STOCK";
}

} // namespace

void KVEXWrapper::setHandle(KVEXHandle* handle)
{
    // Null only closes the gate. The id pool and the connect tickets are left as they are;
    // beginDestruction ends those.
    if (handle == nullptr)
        m_gate.detachAndWait();
    else
        m_gate.attach(handle);
}

void KVEXWrapper::beginDestruction()
{
    m_connectTickets.revokeForGood();
    // This raises a flag that is never lowered. A getOrderIds call asleep in the pool sees it
    // after its current sleep of 100 ms, not at once.
    m_orderIds.endWaits();
}

KVEXHandle* KVEXWrapper::handle()
{
    // No stay is opened here, so nothing in this method keeps the handle attached after the
    // return. A caller that goes on to use the pointer needs a stay of its own.
    return m_gate.peek();
}

void KVEXWrapper::connected()
{
    // The target lives until the end of the if statement, so the handle stays entered while the
    // entry runs. It also passes the handle as the entry's first argument, which is why the
    // argument lists in these slots leave it out.
    if (auto t = target(&KVEXCallbacks::connected))
        t();
}

void KVEXWrapper::disconnected()
{
    if (auto t = target(&KVEXCallbacks::disconnected))
        t();
}

void KVEXWrapper::disconnectAll()
{
    // No table entry is involved, so this works for a caller that registered no callbacks; only a
    // detached wrapper makes it do nothing.
    if (HandleUse use{m_gate})
        kvex::HandleServices::disconnect(*use.get());
}

void KVEXWrapper::level1Data(int tickId, const Contract& contract, const std::vector<Level1Value>& level1Vector)
{
    // The entry receives a plain array of its own, valid during the call.
    if (auto t = target(&KVEXCallbacks::level1Data)) {
        const std::vector<Level1Value> values(level1Vector);
        // An empty vector still makes the call, with a count of 0 and a data pointer that may be
        // null.
        t(tickId, &contract, values.data(), static_cast<int>(values.size()));
    }
}

void KVEXWrapper::orderIds(const std::vector<int32_t>& orderIds)
{
    // Ids are kept even while no handle is attached, since the pool does not depend on the gate.
    m_orderIds.add(orderIds);
}

void KVEXWrapper::getOrderIds(int n, std::vector<int32_t>* out)
{
    // Blocks the calling thread for up to 100 times 100 ms, about 10 seconds, when too few ids
    // have arrived.
    m_orderIds.take(n, out);
}

void KVEXWrapper::getOrderIds(int n, std::vector<long>* out)
{
    m_orderIds.take(n, out);
}

void KVEXWrapper::marketDepth(int tickerId, const Contract& contract, std::string marketMaker, int side, double price,
                              int size, int checksum)
{
    // The text is this call's own copy: the entry's pointer to it ends with the slot.
    if (auto t = target(&KVEXCallbacks::marketDepth))
        t(tickerId, &contract, marketMaker.c_str(), side, price, size, checksum);
}

void KVEXWrapper::loginResult(int userId, int loginCode, const std::vector<AddressInfo>& loginMessage,
                              const std::vector<Authority>& authority)
{
    // Without a loginResult entry the reply connects no server at all. The
    // handle stays entered through the connects, the rights and the call.
    auto t = target(&KVEXCallbacks::loginResult);
    if (!t)
        return;
    // loginCode plays no part in this step; it is only forwarded to the entry below.
    kvex::HandleServices::connectLoginServers(*t.handle(), loginMessage, userId);
    // A destruction that began meanwhile ended the connects early: the
    // handle is going, and the reply reaches neither its modules nor the caller.
    if (m_connectTickets.revokedForGood())
        return;
    // The rights are handed over before the caller hears of the login, so whatever the entry
    // starts comes after them.
    kvex::HandleServices::handOverRights(*t.handle(), authority);
    // The text argument is always empty: loginMessage holds addresses and is not passed on.
    t(userId, loginCode, "");
}

void KVEXWrapper::accountInfo(int tickerId, const AccountInfo* info)
{
    if (auto t = target(&KVEXCallbacks::accountInfo))
        t(tickerId, info);
}

void KVEXWrapper::error(int id, int code, const std::string& message)
{
    if (auto t = target(&KVEXCallbacks::error))
        t(id, code, message.c_str());
}

void KVEXWrapper::orderState(int tickerId, const Order& order, const OrderState& state, const Contract& contract)
{
    if (auto t = target(&KVEXCallbacks::orderState))
        t(tickerId, &order, &state, &contract);
}

void KVEXWrapper::orderList(const std::vector<OrderList>& orderList)
{
    // The entry gets the address of the sender's vector, not a copy, so it must copy what it wants
    // to keep.
    if (auto t = target(&KVEXCallbacks::orderList))
        t(&orderList);
}

void KVEXWrapper::reserved20(void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4, double d5)
{
    if (auto t = target(&KVEXCallbacks::reserved20))
        t(p1, p2, i1, i2, d1, d2, d3, d4, d5);
}

void KVEXWrapper::portfolio(const std::vector<PositionStruct>& positionList)
{
    if (auto t = target(&KVEXCallbacks::portfolio))
        t(&positionList);
}

void KVEXWrapper::marketData(int tickId, const Contract& contract, double price, int64_t time, int volume)
{
    // Inside the poll loop's stay this calls the entry directly; from elsewhere it opens a stay
    // first. Only the address of the contract travels, so the record is not copied on either way.
    deliver(&KVEXCallbacks::marketData, tickId, &contract, price, time, volume);
}

void KVEXWrapper::infoMessage(const std::string& info)
{
    // The slot has no id to give, so the entry's number is always 0.
    if (auto t = target(&KVEXCallbacks::infoMessage))
        t(0, info.c_str());
}

// The day and history slots are declared placed-first, the table lists
// filled-first: each slot names its entry explicitly.
void KVEXWrapper::dayPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::dayPlacedOrders))
        t(tickId, &orderList, sendFlag);
}

void KVEXWrapper::dayFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    // The placed and filled slots have the same signature, so naming the wrong entry here would
    // still compile.
    if (auto t = target(&KVEXCallbacks::dayFilledOrders))
        t(tickId, &orderList, sendFlag);
}

void KVEXWrapper::historyPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::historyPlacedOrders))
        t(tickId, &orderList, sendFlag);
}

void KVEXWrapper::historyFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::historyFilledOrders))
        t(tickId, &orderList, sendFlag);
}

void KVEXWrapper::deliveryOrders(int tickId, const std::vector<DeliveryOrderStruct>& deliverOrderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::deliveryOrders))
        t(tickId, &deliverOrderList, sendFlag);
}

void KVEXWrapper::rqPos(int tickId, std::vector<RQPostionStruct> vec, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::rqPos))
        t(tickId, &vec, sendFlag);
}

void KVEXWrapper::riskNotice(int time, std::string title, std::string text, int secType)
{
    if (auto t = target(&KVEXCallbacks::riskNotice)) {
        const std::string secTypeStr = secTypeText(secType);
        // Title and text are the slot's own copies and are not read again, so they can be moved.
        t(time, std::move(title), std::move(text), secTypeStr);
    }
}

void KVEXWrapper::riskParam(int type, double value)
{
    if (auto t = target(&KVEXCallbacks::riskParam))
        t(type, value);
}

void KVEXWrapper::fee(const FeeInfo* fee)
{
    if (auto t = target(&KVEXCallbacks::fee))
        t(fee);
}

void KVEXWrapper::reserved34()
{
    if (auto t = target(&KVEXCallbacks::reserved34))
        t();
}

void KVEXWrapper::updateVersion(const std::string& versionNum)
{
    // The version reaches the caller as text: cut at an embedded NUL.
    if (auto t = target(&KVEXCallbacks::updateVersion)) {
        // For example, five characters "1.2", NUL, "x" arrive as the three characters "1.2".
        const std::string version(versionNum.c_str());
        t(version);
    }
}

void KVEXWrapper::symbolList(std::vector<SymbolStruct> vec, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::symbolList))
        t(&vec, sendFlag);
}

void KVEXWrapper::statement(std::string enStatement, std::string zhStatement, std::string type, int last)
{
    // Any nonzero last, negative values included, becomes true.
    if (auto t = target(&KVEXCallbacks::statement))
        t(std::move(enStatement), std::move(zhStatement), std::move(type), last != 0);
}

void KVEXWrapper::userAccountState(int stateType, int secType)
{
    // A secType of 1 arrives as "FUT", and 0 or 2 as "STOCK".
    if (auto t = target(&KVEXCallbacks::userAccountState))
        t(stateType, secTypeText(secType));
}

void KVEXWrapper::news(std::string type, std::string title, std::string href, std::string time)
{
    if (auto t = target(&KVEXCallbacks::news))
        t(type.c_str(), title.c_str(), href.c_str(), time.c_str());
}

void KVEXWrapper::profitList(int tickId, const std::vector<ProfitStruct>& profitList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::profitList))
        t(tickId, &profitList, sendFlag);
}

void KVEXWrapper::newsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::newsFromJava))
        t(text.c_str());
}

void KVEXWrapper::mtNewsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::mtNewsFromJava))
        t(text.c_str());
}

void KVEXWrapper::yjNewsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::yjNewsFromJava))
        t(text.c_str());
}
