#include "kvex/modules/KVEXQuery.h"

#include "kvex/CoreRecordCodec.h"
#include "kvex/QueryRecordCodec.h"

#include <string>
#include <vector>

namespace {

// Codes sent to the server; those from kAccountInfo on are replies. The number 9 is used both
// ways: as the account state request and as the account info reply.
constexpr int32_t kIdentify = 1;
constexpr int32_t kReqPortfolio = 33;
constexpr int32_t kReqAccountState = 9;
constexpr int32_t kReqHistoryPlacedOrder = 69;
constexpr int32_t kReqHistoryFilledOrder = 70;
constexpr int32_t kReqDayPlacedOrder = 35;
constexpr int32_t kReqDayFilledOrder = 37;
constexpr int32_t kReqDeliveryOrder = 39;
constexpr int32_t kReqRQPos = 41;
constexpr int32_t kReqSumbitOrder = 97;
constexpr int32_t kReqProfitList = 87;
constexpr int32_t kRecvMessage = 86;

constexpr int32_t kAccountInfo = 9;
constexpr int32_t kPortfolio = 34;
constexpr int32_t kDayPlacedOrder = 36;
constexpr int32_t kDayFilledOrder = 38;
constexpr int32_t kDeliveryOrder = 40;
constexpr int32_t kRQPos = 42;
constexpr int32_t kOrderList = 52;
constexpr int32_t kError = 65;
constexpr int32_t kHistoryPlacedOrder = 71;
constexpr int32_t kHistoryFilledOrder = 72;
constexpr int32_t kProfitList = 88;

std::string text(const char* s)
{
    return s != nullptr ? s : "";
}

// The shape of most query replies: a ticker id, a list and a send flag. A
// reply cut short keeps the elements it decoded for its next attempt.
template <typename T, typename DecodeElement, typename Event>
bool listReply(Coder& coder, ResumableList<T>& resume, DecodeElement decodeElement, Event event)
{
    // The id and the flag are read anew on each attempt; only the list elements are kept in
    // between.
    int32_t tickId = 0;
    int32_t sendFlag = 0;
    coder.decode(tickId);
    // This refers to the list that resume fills, so the event must run before finish.
    const std::vector<T>& list = resume.begin(coder);
    resume.decode(coder, decodeElement);
    coder.decode(sendFlag);
    // Tested after the flag: if all the elements arrived but the flag did not, the list is
    // suspended and no event is raised yet.
    if (coder.isValid()) {
        event(tickId, list, sendFlag);
        resume.finish();
    } else {
        resume.suspend();
    }
    return coder.isValid();
}

// A reply that is a list alone.
template <typename T, typename DecodeElement, typename Event>
bool bareListReply(Coder& coder, ResumableList<T>& resume, DecodeElement decodeElement, Event event)
{
    // Works as in listReply, but validity depends on the list alone, since no id precedes it and
    // no flag follows.
    const std::vector<T>& list = resume.begin(coder);
    resume.decode(coder, decodeElement);
    if (coder.isValid()) {
        event(list);
        resume.finish();
    } else {
        resume.suspend();
    }
    return coder.isValid();
}

} // namespace

// The kind does not change what is bound; it only selects the server that a reconnect asks for.
KVEXQuery::KVEXQuery(kvex::EWrapper* wrapper, int kind) : KVEXModule(wrapper), m_kind(kind)
{
    bind(kAccountInfo, &KVEXQuery::decodeAccountInfo);
    bind(kPortfolio, &KVEXQuery::decodePortfolio);
    bind(kDayPlacedOrder, &KVEXQuery::decodeDayPlacedOrder);
    bind(kDayFilledOrder, &KVEXQuery::decodeDayFilledOrder);
    bind(kDeliveryOrder, &KVEXQuery::decodeDeliveryOrder);
    bind(kRQPos, &KVEXQuery::decodeRQPos);
    bind(kOrderList, &KVEXQuery::decodeOrderList);
    bind(kError, &KVEXQuery::decodeError);
    bind(kHistoryPlacedOrder, &KVEXQuery::decodeHistoryPlacedOrder);
    bind(kHistoryFilledOrder, &KVEXQuery::decodeHistoryFilledOrder);
    bind(kProfitList, &KVEXQuery::decodeProfitList);
    holdWrapper();
}

bool KVEXQuery::connect(const char* host, int port, int userId)
{
    QX::MutexLock lock(connectMutex());
    // Stored before the socket is tried, so after a failed connect the throttled reconnect already
    // has this address and user.
    storeAddress(host, port, userId);
    // The identify first, then connected: a caller's request follows it.
    return connectSocket(host, port, [&] {
        const bool queued = identify(userId);
        // Tagged with this connection's epoch, and set before the module registers with the
        // engine, so that the connection's end finds the flag to clear.
        m_connected.set(socket()->epoch());
        // Counts as an attempt for the throttle, so a check right after this connect does not post
        // another one within the interval.
        markConnectAttempt();
        return queued;
    });
}

bool KVEXQuery::identify(int userId)
{
    return request(kIdentify, [&](Coder& coder) { coder.encode(int32_t{userId}); });
}

void KVEXQuery::disconnect()
{
    socket()->close();
    // Clears the flag whatever its epoch. The stored address stays, so the next guarded request
    // can have the module reconnected.
    m_connected.clear();
}

bool KVEXQuery::checkConnections()
{
    // Any kind other than 1 reconnects as the account query. False means down even when a
    // reconnect was just posted, because the task runs later.
    return KVEXModule::checkConnections(isConnected(), m_kind == 1 ? ADDR_ORDER_QUERY : ADDR_ACCOUNT_QUERY);
}

bool KVEXQuery::plainRequest(int32_t messageCode, std::initializer_list<int32_t> values)
{
    // The values go out in the order given, without a count, so their number and order must match
    // what the message code expects.
    return request(messageCode, [&](Coder& coder) {
        for (const int32_t v : values)
            coder.encode(v);
    });
}

bool KVEXQuery::guardedRequest(int32_t messageCode, std::initializer_list<int32_t> values)
{
    // While the module is down the request is dropped, not kept for later: the caller has to
    // repeat it once the reconnect has succeeded.
    if (!checkConnections())
        return false;
    return plainRequest(messageCode, values);
}

bool KVEXQuery::reqPortfolio()
{
    return guardedRequest(kReqPortfolio, {});
}
bool KVEXQuery::reqAccountState(int a)
{
    return guardedRequest(kReqAccountState, {a});
}
bool KVEXQuery::reqHistoryPlacedOrder(int a, int b, int c)
{
    return guardedRequest(kReqHistoryPlacedOrder, {a, b, c});
}
bool KVEXQuery::reqHistoryFilledOrder(int a, int b, int c)
{
    return guardedRequest(kReqHistoryFilledOrder, {a, b, c});
}
bool KVEXQuery::reqDayPlacedOrder(int a)
{
    return guardedRequest(kReqDayPlacedOrder, {a});
}
bool KVEXQuery::reqDayFilledOrder(int a)
{
    return guardedRequest(kReqDayFilledOrder, {a});
}
bool KVEXQuery::reqDeliveryOrder(int a, int b, int c)
{
    return guardedRequest(kReqDeliveryOrder, {a, b, c});
}
bool KVEXQuery::reqRQPos(int a)
{
    return plainRequest(kReqRQPos, {a});
}
bool KVEXQuery::reqSumbitOrder(int a)
{
    return plainRequest(kReqSumbitOrder, {a});
}
bool KVEXQuery::reqProfitList(int a)
{
    return guardedRequest(kReqProfitList, {a});
}

// Sends a message, despite its name: four strings in argument order, with null sent as empty.
bool KVEXQuery::recvMessage(const char* s1, const char* s2, const char* s3, const char* s4)
{
    return request(kRecvMessage, [&](Coder& coder) {
        for (const char* s : {s1, s2, s3, s4})
            coder.encode(text(s));
    });
}

bool KVEXQuery::decodeAccountInfo(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    // A single record needs no resumable store: each attempt fills a fresh one. The callback gets
    // a pointer to this local, which is valid only until it returns.
    AccountInfo info;
    coder.decode(tickerId);
    kvex::decodeAccountInfo(coder, info);
    if (coder.isValid())
        wrapper()->accountInfo(tickerId, &info);
    return coder.isValid();
}

bool KVEXQuery::decodePortfolio(Coder& coder, int32_t)
{
    return bareListReply(coder, m_portfolio, kvex::decodePositionStruct,
                         [this](const std::vector<PositionStruct>& list) { wrapper()->portfolio(list); });
}

bool KVEXQuery::decodeDayPlacedOrder(Coder& coder, int32_t)
{
    return listReply(coder, m_dayPlaced, kvex::decodeOrderList,
                     [this](int id, const auto& list, int flag) { wrapper()->dayPlacedOrders(id, list, flag); });
}

bool KVEXQuery::decodeDayFilledOrder(Coder& coder, int32_t)
{
    return listReply(coder, m_dayFilled, kvex::decodeOrderList,
                     [this](int id, const auto& list, int flag) { wrapper()->dayFilledOrders(id, list, flag); });
}

bool KVEXQuery::decodeDeliveryOrder(Coder& coder, int32_t)
{
    return listReply(coder, m_deliveries, kvex::decodeDeliveryOrderStruct,
                     [this](int id, const auto& list, int flag) { wrapper()->deliveryOrders(id, list, flag); });
}

bool KVEXQuery::decodeRQPos(Coder& coder, int32_t)
{
    return listReply(coder, m_rqPos, kvex::decodeRQPostionStruct,
                     [this](int id, const auto& list, int flag) { wrapper()->rqPos(id, list, flag); });
}

bool KVEXQuery::decodeOrderList(Coder& coder, int32_t)
{
    // The kvex:: prefix matters: the unqualified name would find this member, not the decoder of
    // one element.
    return bareListReply(coder, m_orderList, kvex::decodeOrderList,
                         [this](const std::vector<OrderList>& list) { wrapper()->orderList(list); });
}

bool KVEXQuery::decodeHistoryPlacedOrder(Coder& coder, int32_t)
{
    return listReply(coder, m_historyPlaced, kvex::decodeOrderList,
                     [this](int id, const auto& list, int flag) { wrapper()->historyPlacedOrders(id, list, flag); });
}

bool KVEXQuery::decodeHistoryFilledOrder(Coder& coder, int32_t)
{
    return listReply(coder, m_historyFilled, kvex::decodeOrderList,
                     [this](int id, const auto& list, int flag) { wrapper()->historyFilledOrders(id, list, flag); });
}

bool KVEXQuery::decodeProfitList(Coder& coder, int32_t)
{
    return listReply(coder, m_profits, kvex::decodeProfitStruct,
                     [this](int id, const auto& list, int flag) { wrapper()->profitList(id, list, flag); });
}

void KVEXQuery::onDisconnected()
{
    kvex::logModuleDisconnected();
    // If epoch 4 ends after a new connect has set the flag for epoch 5, the flag stays set.
    m_connected.clearIfFor(endedEpoch());
}
