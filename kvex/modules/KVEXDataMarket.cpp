#include "kvex/modules/KVEXDataMarket.h"

#include "kvex/CoreRecordCodec.h"
#include "kvex/QueryRecordCodec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Codes down to kCancelMarketDepth are sent; those from kError to kLevel1Data are received and
// bound in the constructor.
constexpr int32_t kIdentify = 57;
constexpr int32_t kSubscribeMarketDepth = 5;
constexpr int32_t kSubscribeLevel1 = 84;
constexpr int32_t kSubscribeMarketData = 6;
constexpr int32_t kCancelMarketData = 24;
constexpr int32_t kCancelLevel1 = 85;
constexpr int32_t kCancelMarketDepth = 23;
constexpr int32_t kError = 56;
constexpr int32_t kMarketDepth = 12;
constexpr int32_t kMarketData = 19;
constexpr int32_t kLevel1Data = 25;

// These two are not message codes: they are given to the wrapper's error callback when a
// subscription is turned down on this side.
constexpr int kRightsRefused = 10004;
constexpr int kNotConnected = 10009;
// 用户没有该品种的交易权限 (the user has no trading right for this kind of instrument), GBK.
constexpr const char* kNoRight = "\xd3\xc3\xbb\xa7\xc3\xbb\xd3\xd0\xb8\xc3\xc6\xb7\xd6\xd6\xb5\xc4\xbd\xbb\xd2\xd7"
                                 "\xc8\xa8\xcf\xde";

} // namespace

KVEXDataMarket::KVEXDataMarket(kvex::EWrapper* wrapper, int kind) : KVEXModule(wrapper), m_kind(kind)
{
    bind(kError, &KVEXDataMarket::decodeError);
    bind(kMarketDepth, &KVEXDataMarket::decodeMarketDepth);
    bind(kMarketData, &KVEXDataMarket::decodeMarketData);
    bind(kLevel1Data, &KVEXDataMarket::decodeLevel1Data);
    holdWrapper();
}

bool KVEXDataMarket::connect(const char* host, int port, int userId)
{
    QX::MutexLock lock(connectMutex());
    storeAddress(host, port, userId);
    // The identify first, then connected: a caller's request follows it.
    return connectSocket(host, port, [&] {
        const bool queued = identify(userId);
        m_connected.set(socket()->epoch()); // even when the identify did not fit
        return queued;
    });
}

bool KVEXDataMarket::identify(int userId)
{
    return request(kIdentify, [&](Coder& coder) { coder.encode(int32_t{userId}); });
}

bool KVEXDataMarket::checkConnections()
{
    // The kind matters only here: 0 names the ordinary market-data address, any other value the
    // domestic one.
    return KVEXModule::checkConnections(isConnected(), m_kind == 0 ? ADDR_MARKET_DATA : ADDR_DOMESTIC_MARKET_DATA);
}

bool KVEXDataMarket::subscribeMarketDepth(int tickerId, const Contract* contract, int n)
{
    if (contract == nullptr)
        return false;
    // Rights come before the connection, so a refused contract causes no connection check. Both
    // refusals reach the error callback under the caller's ticker id before this method returns
    // false; a null contract returns false without a callback.
    if (!m_rights.allow(*contract)) {
        wrapper()->error(tickerId, kRightsRefused, kNoRight);
        return false;
    }
    if (!checkConnections()) {
        wrapper()->error(tickerId, kNotConnected, "checkConnections failed");
        return false;
    }
    return request(kSubscribeMarketDepth, [&](Coder& coder) {
        // The order of these calls is the order on the wire: ticker id, contract, then n.
        coder.encode(int32_t{tickerId});
        kvex::encodeContract(coder, *contract);
        coder.encode(int32_t{n});
    });
}

bool KVEXDataMarket::subscribeLevel1Data(int tickerId, const Contract* contract)
{
    if (contract == nullptr)
        return false;
    if (!m_rights.allow(*contract)) {
        wrapper()->error(tickerId, kRightsRefused, kNoRight);
        return false;
    }
    // Unlike for market depth, a failed connection check is told by the return value alone; only
    // missing rights reach the error callback.
    if (!checkConnections())
        return false;
    return request(kSubscribeLevel1, [&](Coder& coder) {
        coder.encode(int32_t{tickerId});
        kvex::encodeContract(coder, *contract);
    });
}

bool KVEXDataMarket::subscribeMarketData(int tickerId, const Contract* contract)
{
    if (contract == nullptr)
        return false;
    // Tick subscriptions do not consult m_rights.
    if (!checkConnections())
        return false;
    return request(kSubscribeMarketData, [&](Coder& coder) {
        coder.encode(int32_t{tickerId});
        kvex::encodeContract(coder, *contract);
    });
}

bool KVEXDataMarket::cancel(int32_t messageCode, int tickerId)
{
    if (!checkConnections())
        return false;
    // The ticker id is all that tells the server what to cancel, so it must be the one used to
    // subscribe. The message code tells the three kinds of subscription apart.
    return request(messageCode, [&](Coder& coder) { coder.encode(int32_t{tickerId}); });
}

bool KVEXDataMarket::cancelMarketData(int tickerId)
{
    return cancel(kCancelMarketData, tickerId);
}
bool KVEXDataMarket::cancelLevel1Data(int tickerId)
{
    return cancel(kCancelLevel1, tickerId);
}
bool KVEXDataMarket::cancelMarketDepth(int tickerId)
{
    return cancel(kCancelMarketDepth, tickerId);
}

void KVEXDataMarket::disconnect()
{
    // Connected stays set until the poll loop reports the end.
    socket()->close();
}

void KVEXDataMarket::setAuthority(const std::vector<Authority>& authority)
{
    std::printf("auth=%d\n", static_cast<int>(authority.size()));
    // Replaces the former list rather than adding to it; the depth and Level-1 subscriptions that
    // follow are judged by the new one.
    m_rights.replace(authority);
}

bool KVEXDataMarket::decodeMarketDepth(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    Contract contract;
    std::string marketMaker;
    int32_t side = 0;
    double price = 0;
    int32_t size = 0;
    int32_t checksum = 0;
    coder.decode(tickerId);
    kvex::decodeContract(coder, contract);
    coder.decode(marketMaker);
    coder.decode(side);
    coder.decode(price);
    coder.decode(size);
    coder.decode(checksum);
    // Asked once, after all the reads: a record cut short at any field is dropped whole and never
    // reaches the wrapper half filled.
    if (coder.isValid())
        wrapper()->marketDepth(tickerId, contract, marketMaker, side, price, size, checksum);
    return coder.isValid();
}

bool KVEXDataMarket::decodeMarketData(Coder& coder, int32_t)
{
    int32_t tickId = 0;
    Contract contract;
    double price = 0;
    int32_t time = 0;
    int32_t volume = 0;
    // Ticks come by the thousand a second: read in place when whole ahead.
    const bool whole = decodeAhead(coder, [&](auto& fields) {
        fields.get(tickId);
        kvex::getContract(fields, contract);
        fields.get(price, time, volume);
        return fields.ok();
    });
    if (whole)
        wrapper()->marketData(tickId, contract, price, static_cast<int64_t>(time), volume);
    return whole;
}

bool KVEXDataMarket::decodeLevel1Data(Coder& coder, int32_t)
{
    int32_t tickId = 0;
    Contract contract;
    std::vector<Level1Value> level1Vector;
    coder.decode(tickId);
    kvex::decodeContract(coder, contract);
    kvex::decodeLevel1ValueVector(coder, level1Vector);
    if (coder.isValid())
        wrapper()->level1Data(tickId, contract, level1Vector);
    return coder.isValid();
}

bool KVEXDataMarket::decodeGreeting(Coder& coder)
{
    if (isConnected())
        return true;
    if (readGreeting(coder)) {
        m_connected.set(socket()->epoch());
        wrapper()->connected();
    }
    return isConnected();
}

void KVEXDataMarket::onDisconnected()
{
    // If connection 4 ends and 5 is already up when the report arrives, the mark set for 5 stays.
    m_connected.clearIfFor(endedEpoch());
}
