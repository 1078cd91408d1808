// The 43 exports. Each picks the module that serves it, passes its arguments
// on, and turns the operation's result into 1 or 0 (0 for a null handle).
#include "kvex/kvex.h"

#include "framework/Platform/Process.h"
#include "framework/base/Logger.h"
#include "kvex/HandleServices.h"
#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"
#include "kvex/batch/BatchTask.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXJava2C.h"
#include "kvex/modules/KVEXLogin.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXRisk.h"
#include "kvex/modules/KVEXSymbol.h"
#include "kvex/modules/KVEXTrade.h"
#include "kvex/modules/KVEXUpdate.h"

#include <cstdio>
#include <cstring>

namespace {

KVEXHandle* asHandle(void* handle)
{
    return static_cast<KVEXHandle*>(handle);
}

// An export's stay in its handle, through the gate every event passes. A
// destruction asked for while the call runs (by a callback the call itself
// brought about, on a library thread) waits until the call has left the
// handle's modules; a call that comes once the destruction began finds none.
class HandleCall {
public:
    // A null handle gives a null gate, and then enter() is not called. Otherwise m_handle is what
    // the gate returned, which is null once destruction has begun, so both cases look the same to
    // an export: h tests false.
    explicit HandleCall(void* handle)
        : m_gate(handle != nullptr ? &asHandle(handle)->wrapper->gate() : nullptr),
          m_handle(m_gate != nullptr ? m_gate->enter() : nullptr)
    {
    }
    ~HandleCall()
    {
        // Leaves only what was entered. A refused call holds no place in the gate, and a leave()
        // without its enter() would upset the gate's account of who is inside.
        if (m_handle != nullptr)
            m_gate->leave();
    }
    // A copy would leave the gate a second time for a single enter().
    HandleCall(const HandleCall&) = delete;
    HandleCall& operator=(const HandleCall&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    KVEXHandle* operator->() const { return m_handle; }
    KVEXHandle& operator*() const { return *m_handle; }

private:
    // Must stay declared before m_handle: members are initialised in this order, and m_handle's
    // initialiser already uses m_gate.
    HandleGate* const m_gate;
    KVEXHandle* const m_handle;
};

int result(bool ok)
{
    return ok ? 1 : 0;
}

// Once loaded the library stays: the engines' threads, one perhaps parked in
// a caller's slow callback, must never run code that was unmapped.
[[maybe_unused]] const bool g_pinned = (QX::os::pinLibrary(), true);

// The four exchanges served by the second market-data connection, compared
// exactly and no further than a Contract's exchange field.
bool isDomestic(const char* exchange)
{
    if (exchange == nullptr)
        return false;
    // The bound keeps the scan inside a field that has no terminating zero. Text longer than the
    // field counts as the field's full size.
    const size_t length = strnlen(exchange, sizeof(Contract::exchange));
    for (const char* name : {"SHFE", "CZCE", "DCE", "CFFEX"}) {
        // Lengths are compared first, so memcmp reads no further than either text and a mere
        // prefix does not match: "DCE" is found, while "DCE2" has length 4 against 3 and is not.
        // Case counts too, so "shfe" is not found.
        if (length == std::strlen(name) && std::memcmp(exchange, name, length) == 0)
            return true;
    }
    return false;
}

KVEXDataMarket* routed(KVEXHandle& h, const char* exchange)
{
    // Whatever is not one of the four names, a null exchange included, falls to the first
    // connection.
    return isDomestic(exchange) ? h.domesticDataMarketModule : h.dataMarketModule;
}

KVEXDataMarket* routed(KVEXHandle& h, const Contract* contract)
{
    // One byte longer than the field and zeroed, so the copy is terminated even when the exchange
    // fills its field to the last byte.
    char exchange[sizeof(Contract::exchange) + 1] = {};
    std::memcpy(exchange, contract->exchange, sizeof(Contract::exchange));
    return routed(h, exchange);
}

} // namespace

// The library is built with hidden visibility; only these definitions are
// visible, and the linker's export list narrows them to the 43 names.
#pragma GCC visibility push(default)

int KVEXReqOrderId(void* handle, int n)
{
    // Logged before the gate is tried, so calls with a null handle show up in the log as well.
    logDebug("KVEXReqOrderId number%d", n);
    const HandleCall h(handle);
    // The pattern of most exports below: the result is worked out while h is still in scope, so
    // the gate is held for the module's whole operation and left only as the export returns.
    return h ? result(h->tradeModule->reqOrderId(n)) : 0;
}

extern "C" {

const char* KVEXVersion(void)
{
    return "1.2.90";
}

void* KVEXCreate(void)
{
    return kvex::HandleServices::create();
}

void KVEXDestory(void* handle)
{
    kvex::HandleServices::destroy(asHandle(handle));
}

void KVEXBindUserData(void* handle, void* userData)
{
    // Only the pointer is kept. What it points to stays the caller's, and a later call simply
    // replaces it.
    if (KVEXHandle* const h = asHandle(handle))
        h->userData = userData;
}

void* KVEXUserData(void* handle)
{
    KVEXHandle* const h = asHandle(handle);
    return h ? h->userData : nullptr;
}

void KVEXSetCallback(void* handle, const KVEXCallbacks* callbacks)
{
    KVEXHandle* const h = asHandle(handle);
    // The whole table is assigned at once, so entries set by an earlier call do not survive unless
    // the new table repeats them. A null table leaves the present one as it is.
    if (h != nullptr && callbacks != nullptr)
        h->callbacks = *callbacks;
}

int KVEXTimerFunction(void* handle)
{
    return handle ? 1 : 0;
}
int KVEXReqFee(void* handle)
{
    return handle ? 1 : 0;
}

int KVEXBachOrder(void* /*handle*/, const void* /*unused*/)
{
    // Built and dropped again: nothing starts it, nothing is sent.
    BachOrderTask task;
    static_cast<void>(task);
    return 1;
}

int KVEXBachCancelOrder(void* /*handle*/, const void* /*unused*/)
{
    return 1;
}

int KVEXConnect(void* handle, const char* host, int port)
{
    const HandleCall h(handle);
    return h ? result(h->loginModule->connect(host, port)) : 0;
}

int KVEXLoginServer(void* handle, const char* user, const char* password, const char* mac, int value,
                    const char* network)
{
    const HandleCall h(handle);
    // Login, user creation and password change all go through loginModule, the module that
    // KVEXConnect connects.
    return h ? result(h->loginModule->login(user, password, mac, value, network)) : 0;
}

void KVEXDisconnect(void* handle)
{
    const HandleCall h(handle);
    // The services get the whole handle rather than one module. With a null handle, or once
    // destruction has begun, nothing happens.
    if (h)
        kvex::HandleServices::disconnect(*h);
}

int KVEXConnectUpdate(void* handle, const char* host, int port, const char* text)
{
    const HandleCall h(handle);
    return h ? result(h->updateModule->connect(host, port, text)) : 0;
}

int KVEXCreateUser(void* handle, const char* user, const char* password, const char* text1, const char* text2,
                   const char* text3, const char* mac, int value)
{
    const HandleCall h(handle);
    return h ? result(h->loginModule->createUser(user, password, text1, text2, text3, mac, value)) : 0;
}

int KVEXUpdatePassword(void* handle, const char* userName, const char* oldPassword, const char* newPassword, int value)
{
    const HandleCall h(handle);
    return h ? result(h->loginModule->updatePassword(userName, oldPassword, newPassword, value)) : 0;
}

int KVEXSubscribeMarketData(void* handle, int tickerId, const Contract* contract)
{
    const HandleCall h(handle);
    // The contract has to be checked here although the module checks it again, because routed()
    // reads its exchange field before the module is reached. The handle is tested first, since *h
    // may be used only when h is true.
    if (!h || contract == nullptr)
        return 0;
    // The contract's exchange picks the connection: "CFFEX" goes to domesticDataMarketModule, any
    // name outside the four to dataMarketModule.
    return result(routed(*h, contract)->subscribeMarketData(tickerId, contract));
}

int KVEXSubscibeLevel1Data(void* handle, int tickerId, const Contract* contract)
{
    const HandleCall h(handle);
    if (!h || contract == nullptr)
        return 0;
    return result(routed(*h, contract)->subscribeLevel1Data(tickerId, contract));
}

int KVEXSubscribeMarketDepth(void* handle, int tickerId, const Contract* contract, int n)
{
    const HandleCall h(handle);
    // This entry answers -1 where its neighbours answer 0, so a caller that tests for nonzero
    // would take the refusal for success.
    if (!h || contract == nullptr) {
        std::printf("AAAA\n");
        return -1;
    }
    std::printf("lianjiecg111\n");
    // Depth is always subscribed on the first market-data connection.
    return result(h->dataMarketModule->subscribeMarketDepth(tickerId, contract, n));
}

int KVEXCancelMarketData(void* handle, int tickerId, const char* exchange)
{
    const HandleCall h(handle);
    // A cancel carries no contract, so the caller must name the exchange it subscribed with. For a
    // "SHFE" subscription, a null or differently spelled exchange would send the cancel to the
    // first connection, which did not make that subscription.
    return h ? result(routed(*h, exchange)->cancelMarketData(tickerId)) : 0;
}

int KVEXCancelLevel1Data(void* handle, int tickerId, const char* exchange)
{
    const HandleCall h(handle);
    return h ? result(routed(*h, exchange)->cancelLevel1Data(tickerId)) : 0;
}

int KVEXCancelMarketDepth(void* handle, int tickerId, const char* /*exchange*/)
{
    const HandleCall h(handle);
    // Where depth is subscribed, whatever the exchange: a cancel anywhere
    // else would find no subscription.
    return h ? result(h->dataMarketModule->cancelMarketDepth(tickerId)) : 0;
}

void KVEXGetOrderId(void* handle, int n, std::vector<long>* ids)
{
    const HandleCall h(handle);
    if (!h)
        return;
    // The result is not looked at: the wait below takes place even when the request was not
    // queued.
    h->tradeModule->reqOrderId(n);
    // Blocks the calling thread while holding the gate, so a destruction asked for in the meantime
    // waits for this call to end.
    h->wrapper->getOrderIds(n, ids);
}

int KVEXPlaceOrder(void* handle, int orderId, const Contract* contract, const Order* order)
{
    const HandleCall h(handle);
    // A null contract or order is passed on as it is, unlike in the subscriptions, since nothing
    // here reads them.
    return h ? result(h->tradeModule->placeOrder(orderId, contract, order)) : 0;
}

int KVEXCancelOrder(void* handle, int a, int b, const char* s)
{
    const HandleCall h(handle);
    return h ? result(h->tradeModule->cancelOrder(a, b, s)) : 0;
}

int KVEXSubscribeOrderState(void* handle)
{
    const HandleCall h(handle);
    return h ? result(h->tradeModule->subscribeOrderState()) : 0;
}

int KVEXReqPortfolio(void* handle)
{
    const HandleCall h(handle);
    // Portfolio, account state and profit list go through accountQueryModule. The entries from
    // KVEXReqHistoryPlacedOrder to KVEXRecvMessage use orderQueryModule instead, so one group may
    // be refused while the other works.
    return h ? result(h->accountQueryModule->reqPortfolio()) : 0;
}

int KVEXReqAccountState(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->accountQueryModule->reqAccountState(a)) : 0;
}

int KVEXReqProfitList(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->accountQueryModule->reqProfitList(a)) : 0;
}

int KVEXReqHistoryPlacedOrder(void* handle, int a, int b, int c)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqHistoryPlacedOrder(a, b, c)) : 0;
}

int KVEXReqHistoryFilledOrder(void* handle, int a, int b, int c)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqHistoryFilledOrder(a, b, c)) : 0;
}

int KVEXReqDayPlacedOrder(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqDayPlacedOrder(a)) : 0;
}

int KVEXReqDayFilledOrder(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqDayFilledOrder(a)) : 0;
}

int KVEXReqDeliveryOrder(void* handle, int a, int b, int c)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqDeliveryOrder(a, b, c)) : 0;
}

int KVEXReqRQPos(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqRQPos(a)) : 0;
}

int KVEXReqSumbitOrder(void* handle, int a)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->reqSumbitOrder(a)) : 0;
}

int KVEXRecvMessage(void* handle, const char* s1, const char* s2, const char* s3, const char* s4)
{
    const HandleCall h(handle);
    return h ? result(h->orderQueryModule->recvMessage(s1, s2, s3, s4)) : 0;
}

int KVEXReqRiskParam(void* handle)
{
    const HandleCall h(handle);
    return h ? result(h->riskModule->reqRiskParam()) : 0;
}

int KVEXReqSymbolQuery(void* handle, int n)
{
    const HandleCall h(handle);
    return h ? result(h->symbolModule->reqSymbolQuery(n)) : 0;
}

int KVEXReqNewsFromJava(void* handle, const char* text)
{
    const HandleCall h(handle);
    // The three news entries share java2cModule and differ only in the method called, and so in
    // the message code sent.
    return h ? result(h->java2cModule->reqNewsFromJava(text)) : 0;
}

int KVEXReqMTNewsFromJava(void* handle, const char* text)
{
    const HandleCall h(handle);
    return h ? result(h->java2cModule->reqMTNewsFromJava(text)) : 0;
}

int KVEXReqYJNewsFromJava(void* handle, const char* text)
{
    const HandleCall h(handle);
    return h ? result(h->java2cModule->reqYJNewsFromJava(text)) : 0;
}

} // extern "C"
#pragma GCC visibility pop
