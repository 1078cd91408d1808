#include "kvex/modules/KVEXTrade.h"

#include "framework/Platform/Time.h"
#include "kvex/CoreRecordCodec.h"
#include "kvex/QueryRecordCodec.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t kIdentify = 1;
constexpr int32_t kSubscribeOrderState = 4;
constexpr int32_t kCancelOrder = 10;
constexpr int32_t kPlaceOrder = 15;
constexpr int32_t kReqOrderId = 21;
constexpr int32_t kError = 11;
constexpr int32_t kOrderState = 14;
constexpr int32_t kOrderIds = 22;

constexpr int kRightsRefused = 10005;

// The server ids of the reconnect: kind 0 trades through server 4; kind 1
// would use 6, which no connection task serves.
int32_t serverIdOf(int kind)
{
    return kind == 0 ? ADDR_TRADE : ADDR_TRADE_ALT;
}

} // namespace

KVEXTrade::KVEXTrade(kvex::EWrapper* wrapper, int kind) : KVEXModule(wrapper), m_kind(kind)
{
    bind(kError, &KVEXTrade::decodeError);
    bind(kOrderIds, &KVEXTrade::decodeOrderIds);
    bind(kOrderState, &KVEXTrade::decodeOrderState);
    // Bytes behind the greeting wait until more bytes arrive.
    expectGreeting(AfterGreeting::Wait);
    holdWrapper();
}

bool KVEXTrade::connect(const char* host, int port, int userId)
{
    QX::MutexLock lock(connectMutex());
    storeAddress(host, port, userId);
    // A new connection is not connected until its own greeting was read. The
    // old one ends first, so a greeting read late on it cannot count either.
    socket()->close();
    forgetGreeting();
    // The identify first: the greeting's requests follow it.
    return connectSocket(host, port, [&] {
        m_openedEpoch = socket()->epoch();
        m_openedAtMs = QX::os::monotonicMs();
        return identify(userId);
    });
}

bool KVEXTrade::claimForReconnect()
{
    // Replacing a connection whose greeting may still come in time would only
    // start the wait again: a server slower to greet than the caller's
    // retries would never be used.
    if (withinGreetingWait())
        return false;
    return claimUngreeted();
}

bool KVEXTrade::withinGreetingWait() const
{
    return socket()->epoch() == m_openedEpoch && QX::os::monotonicMs() - m_openedAtMs < kGreetingWaitMs;
}

bool KVEXTrade::identify(int userId)
{
    return request(kIdentify, [&](Coder& coder) { coder.encode(int32_t{userId}); });
}

bool KVEXTrade::checkConnections()
{
    return KVEXModule::checkConnections(isConnected(), serverIdOf(m_kind));
}

bool KVEXTrade::reqOrderId(int n)
{
    if (!checkConnections())
        return false;
    return greetedRequest(kReqOrderId, [&](Coder& coder) { coder.encode(int32_t{n}); });
}

bool KVEXTrade::subscribeOrderState()
{
    return request(kSubscribeOrderState);
}

bool KVEXTrade::placeOrder(int orderId, const Contract* contract, const Order* order)
{
    if (contract == nullptr || order == nullptr)
        return false;
    if (!checkConnections())
        return false;
    if (!m_rights.allow(*contract)) {
        wrapper()->error(orderId, kRightsRefused, "");
        return false;
    }
    return greetedRequest(kPlaceOrder, [&](Coder& coder) {
        coder.encode(int32_t{orderId});
        kvex::encodeContract(coder, *contract);
        kvex::encodeOrder(coder, *order);
    });
}

bool KVEXTrade::cancelOrder(int a, int b, const char* s)
{
    if (!checkConnections())
        return false;
    return greetedRequest(kCancelOrder, [&](Coder& coder) {
        coder.encode(int32_t{a});
        coder.encode(int32_t{b});
        coder.encode(std::string(s != nullptr ? s : ""));
    });
}

void KVEXTrade::disconnect()
{
    socket()->close(); // the greeting read on it counts no more
}

void KVEXTrade::setAuthority(const std::vector<Authority>& authority)
{
    m_rights.replace(authority);
}

void KVEXTrade::onGreeting()
{
    // Only while the greeting's connection is still the socket's: a connect
    // begun meanwhile must not see these ahead of its identify.
    greetedRequest(kSubscribeOrderState);
    reqOrderId(kIdsAfterGreeting);
}

bool KVEXTrade::decodeOrderState(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    Order order;
    OrderState state;
    Contract contract;
    coder.decode(tickerId);
    kvex::decodeOrder(coder, order);
    kvex::decodeOrderState(coder, state);
    kvex::decodeContract(coder, contract);
    if (coder.isValid())
        wrapper()->orderState(tickerId, order, state, contract);
    return coder.isValid();
}

bool KVEXTrade::decodeOrderIds(Coder& coder, int32_t)
{
    std::vector<int32_t> orderIds;
    kvex::decodeLongVector(coder, orderIds);
    if (coder.isValid())
        wrapper()->orderIds(orderIds);
    return coder.isValid();
}

bool KVEXTrade::decodeOrderList(Coder& coder, int32_t)
{
    std::vector<OrderList> orderList;
    kvex::decodeOrderListVector(coder, orderList);
    if (coder.isValid())
        wrapper()->orderList(orderList);
    return coder.isValid();
}

void KVEXTrade::onDisconnected()
{
    kvex::logModuleDisconnected();
}
