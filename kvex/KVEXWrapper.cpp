#include "kvex/KVEXWrapper.h"

#include "framework/Platform/Time.h"
#include "kvex/HandleServices.h"
#include "kvex/KVEXHandle.h"

#include <utility>

namespace {

constexpr int kOrderIdWaits = 100;
constexpr uint32_t kOrderIdWaitMs = 100;

// Security type 1 is futures; every other value is reported as stock.
std::string secTypeText(int secType)
{
    return secType == 1 ? "FUT" : "STOCK";
}

} // namespace

template <typename Entry>
KVEXWrapper::Target<Entry> KVEXWrapper::target(Entry KVEXCallbacks::*slot) const
{
    KVEXHandle* const h = ownerHandle.load(std::memory_order_acquire);
    if (h == nullptr)
        return {nullptr, nullptr};
    return {h, h->callbacks.*slot};
}

void KVEXWrapper::setHandle(KVEXHandle* handle)
{
    ownerHandle.store(handle, std::memory_order_release);
}

KVEXHandle* KVEXWrapper::handle()
{
    return ownerHandle.load(std::memory_order_acquire);
}

void KVEXWrapper::connected()
{
    if (auto t = target(&KVEXCallbacks::connected))
        t.entry(t.handle);
}

void KVEXWrapper::disconnected()
{
    if (auto t = target(&KVEXCallbacks::disconnected))
        t.entry(t.handle);
}

void KVEXWrapper::disconnectAll()
{
    if (KVEXHandle* const h = handle())
        kvex::disconnectHandle(*h);
}

void KVEXWrapper::level1Data(int tickId, const Contract& contract, const std::vector<Level1Value>& level1Vector)
{
    // The entry receives a plain array of its own, valid during the call.
    if (auto t = target(&KVEXCallbacks::level1Data)) {
        const std::vector<Level1Value> values(level1Vector);
        t.entry(t.handle, tickId, &contract, values.data(), static_cast<int>(values.size()));
    }
}

void KVEXWrapper::orderIds(const std::vector<int32_t>& orderIds)
{
    QX::MutexLock lock(orderIdMutex);
    orderIdPool.insert(orderIdPool.end(), orderIds.begin(), orderIds.end());
}

template <typename Id>
void KVEXWrapper::takeOrderIds(int n, std::vector<Id>* out)
{
    if (out == nullptr)
        return;
    for (int waits = 0;; ++waits) {
        {
            QX::MutexLock lock(orderIdMutex);
            if (n >= 0 && orderIdPool.size() >= static_cast<size_t>(n)) {
                const auto first = orderIdPool.begin();
                const auto last = first + n;
                out->insert(out->end(), first, last);
                orderIdPool.erase(first, last);
                return;
            }
        }
        if (waits == kOrderIdWaits)
            return;
        QX::os::sleepMs(kOrderIdWaitMs);
    }
}

void KVEXWrapper::getOrderIds(int n, std::vector<int32_t>* out)
{
    takeOrderIds(n, out);
}

void KVEXWrapper::getOrderIds(int n, std::vector<long>* out)
{
    takeOrderIds(n, out);
}

void KVEXWrapper::marketDepth(int tickerId, const Contract& contract, std::string marketMaker, int side,
                              double price, int size, int checksum)
{
    if (auto t = target(&KVEXCallbacks::marketDepth))
        t.entry(t.handle, tickerId, &contract, marketMaker.c_str(), side, price, size, checksum);
}

void KVEXWrapper::loginResult(int userId, int loginCode, const std::vector<AddressInfo>& loginMessage,
                              const std::vector<Authority>& authority)
{
    // Without a loginResult entry the reply connects no server at all.
    auto t = target(&KVEXCallbacks::loginResult);
    if (!t)
        return;
    kvex::connectLoginServers(*t.handle, loginMessage, userId, authority);
    t.entry(t.handle, userId, loginCode, "");
}

void KVEXWrapper::accountInfo(int tickerId, const AccountInfo* info)
{
    if (auto t = target(&KVEXCallbacks::accountInfo))
        t.entry(t.handle, tickerId, info);
}

void KVEXWrapper::error(int id, int code, const std::string& message)
{
    if (auto t = target(&KVEXCallbacks::error))
        t.entry(t.handle, id, code, message.c_str());
}

void KVEXWrapper::orderState(int tickerId, const Order& order, const OrderState& state, const Contract& contract)
{
    if (auto t = target(&KVEXCallbacks::orderState))
        t.entry(t.handle, tickerId, &order, &state, &contract);
}

void KVEXWrapper::orderList(const std::vector<OrderList>& orderList)
{
    if (auto t = target(&KVEXCallbacks::orderList))
        t.entry(t.handle, &orderList);
}

void KVEXWrapper::reserved20(void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4,
                             double d5)
{
    if (auto t = target(&KVEXCallbacks::reserved20))
        t.entry(t.handle, p1, p2, i1, i2, d1, d2, d3, d4, d5);
}

void KVEXWrapper::portfolio(const std::vector<PositionStruct>& positionList)
{
    if (auto t = target(&KVEXCallbacks::portfolio))
        t.entry(t.handle, &positionList);
}

void KVEXWrapper::marketData(int tickId, const Contract& contract, double price, int64_t time, int volume)
{
    if (auto t = target(&KVEXCallbacks::marketData))
        t.entry(t.handle, tickId, &contract, price, time, volume);
}

void KVEXWrapper::infoMessage(const std::string& info)
{
    if (auto t = target(&KVEXCallbacks::infoMessage))
        t.entry(t.handle, 0, info.c_str());
}

// The day and history slots are declared placed-first, the table lists
// filled-first: each slot names its entry explicitly.
void KVEXWrapper::dayPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::dayPlacedOrders))
        t.entry(t.handle, tickId, &orderList, sendFlag);
}

void KVEXWrapper::dayFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::dayFilledOrders))
        t.entry(t.handle, tickId, &orderList, sendFlag);
}

void KVEXWrapper::historyPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::historyPlacedOrders))
        t.entry(t.handle, tickId, &orderList, sendFlag);
}

void KVEXWrapper::historyFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::historyFilledOrders))
        t.entry(t.handle, tickId, &orderList, sendFlag);
}

void KVEXWrapper::deliveryOrders(int tickId, const std::vector<DeliveryOrderStruct>& deliverOrderList,
                                 int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::deliveryOrders))
        t.entry(t.handle, tickId, &deliverOrderList, sendFlag);
}

void KVEXWrapper::rqPos(int tickId, std::vector<RQPostionStruct> vec, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::rqPos))
        t.entry(t.handle, tickId, &vec, sendFlag);
}

void KVEXWrapper::riskNotice(int time, std::string title, std::string text, int secType)
{
    if (auto t = target(&KVEXCallbacks::riskNotice)) {
        const std::string secTypeStr = secTypeText(secType);
        t.entry(t.handle, time, std::move(title), std::move(text), secTypeStr);
    }
}

void KVEXWrapper::riskParam(int type, double value)
{
    if (auto t = target(&KVEXCallbacks::riskParam))
        t.entry(t.handle, type, value);
}

void KVEXWrapper::fee(const FeeInfo* fee)
{
    if (auto t = target(&KVEXCallbacks::fee))
        t.entry(t.handle, fee);
}

void KVEXWrapper::reserved34()
{
    if (auto t = target(&KVEXCallbacks::reserved34))
        t.entry(t.handle);
}

void KVEXWrapper::updateVersion(const std::string& versionNum)
{
    // The version reaches the caller as text: cut at an embedded NUL.
    if (auto t = target(&KVEXCallbacks::updateVersion)) {
        const std::string version(versionNum.c_str());
        t.entry(t.handle, version);
    }
}

void KVEXWrapper::symbolList(std::vector<SymbolStruct> vec, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::symbolList))
        t.entry(t.handle, &vec, sendFlag);
}

void KVEXWrapper::statement(std::string enStatement, std::string zhStatement, std::string type, int last)
{
    if (auto t = target(&KVEXCallbacks::statement))
        t.entry(t.handle, std::move(enStatement), std::move(zhStatement), std::move(type), last != 0);
}

void KVEXWrapper::userAccountState(int stateType, int secType)
{
    if (auto t = target(&KVEXCallbacks::userAccountState))
        t.entry(t.handle, stateType, secTypeText(secType));
}

void KVEXWrapper::news(std::string type, std::string title, std::string href, std::string time)
{
    if (auto t = target(&KVEXCallbacks::news))
        t.entry(t.handle, type.c_str(), title.c_str(), href.c_str(), time.c_str());
}

void KVEXWrapper::profitList(int tickId, const std::vector<ProfitStruct>& profitList, int sendFlag)
{
    if (auto t = target(&KVEXCallbacks::profitList))
        t.entry(t.handle, tickId, &profitList, sendFlag);
}

void KVEXWrapper::newsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::newsFromJava))
        t.entry(t.handle, text.c_str());
}

void KVEXWrapper::mtNewsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::mtNewsFromJava))
        t.entry(t.handle, text.c_str());
}

void KVEXWrapper::yjNewsFromJava(const std::string& text)
{
    if (auto t = target(&KVEXCallbacks::yjNewsFromJava))
        t.entry(t.handle, text.c_str());
}
