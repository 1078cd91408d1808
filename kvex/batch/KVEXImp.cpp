#include "kvex/batch/KVEXImp.h"

#include "framework/Platform/Time.h"
#include "kvex/OtherRecordCodec.h"

#include <string>

namespace {

// Codes down to kCancelBatchOrder go out through request(); those after it come in and are bound
// in the constructor. Both ends must agree on them: a beat leaves as 45 and its reply returns as
// 44.
constexpr int32_t kRequest7 = 7;
constexpr int32_t kHeartbeat = 45;
constexpr int32_t kRequest46 = 46;
constexpr int32_t kRequest48 = 48;
constexpr int32_t kPlaceBatchOrder = 50;
constexpr int32_t kCancelBatchOrder = 51;
constexpr int32_t kNewsBulletin = 13;
constexpr int32_t kHistoricalData = 17;
constexpr int32_t kInfo = 32;
constexpr int32_t kHeartbeatReply = 44;
constexpr int32_t kFee = 49;

// Shared by every client of the process: one heartbeat reconnects at a time.
std::atomic<bool> g_reconnecting{false};

} // namespace

KVEXImp::KVEXImp(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kNewsBulletin, &KVEXImp::decodeNewsBulletin);
    bind(kHistoricalData, &KVEXImp::decodeHistoricalData);
    bind(kInfo, &KVEXImp::decodeInfo);
    bind(kHeartbeatReply, &KVEXImp::decodeHeartbeat);
    bind(kFee, &KVEXImp::decodeFee);
    // Read, and then nothing else happens until more bytes arrive.
    expectGreeting(AfterGreeting::Wait);
    holdWrapper();
}

bool KVEXImp::placeBatchOrder(const std::vector<OrderCombination>* orders)
{
    // Only a null pointer is refused here; an empty list is still encoded and handed to request().
    if (orders == nullptr)
        return false;
    return request(kPlaceBatchOrder, [&](Coder& coder) { kvex::encodeOrderCombinationVector(coder, *orders); });
}

bool KVEXImp::cancelBatchOrder(const std::vector<CancelOrderData>* cancels)
{
    if (cancels == nullptr)
        return false;
    return request(kCancelBatchOrder, [&](Coder& coder) { kvex::encodeCancelOrderDataVector(coder, *cancels); });
}

bool KVEXImp::request7(int value)
{
    return request(kRequest7, [&](Coder& coder) { coder.encode(int32_t{value}); });
}

bool KVEXImp::request46()
{
    return request(kRequest46);
}
bool KVEXImp::request48()
{
    return request(kRequest48);
}

bool KVEXImp::restartHeartbeat()
{
    if (m_timerId != nullptr)
        QX::os::stopPeriodicTimer(m_timerId);
    if (m_timerId == nullptr)
        return false;
    m_missedBeats = 0;
    m_heartbeatOn = true;
    return true;
}

void KVEXImp::heartbeatTimerProc(void* client)
{
    // The class has two bases, so the user value must have been made from a KVEXImp pointer. One
    // made from a pointer to a base could hold another address, and this cast would not correct
    // it.
    static_cast<KVEXImp*>(client)->heartbeatTick();
}

void KVEXImp::heartbeatTick()
{
    const QX::os::LocalTime now = QX::os::localTime();
    if (now.hour == 8 && now.minute == 0 && !m_host.empty())
        return;
    if (!m_heartbeatOn)
        return;
    // The count is tested first, so a client that is not overdue never takes the shared flag. With
    // no replies, ticks 1 to 301 raise the count to 301 and the next one reconnects. If another
    // client holds the flag, this one keeps counting and tries again at its next tick. The count
    // restarts whether or not connect succeeded.
    if (m_missedBeats > kMaxMissedBeats && !g_reconnecting.exchange(true)) {
        connect(m_host.c_str(), m_port);
        m_missedBeats = 0;
        g_reconnecting = false;
    }
    // Counted even while the socket is closed, so that a lost connection also reaches the limit.
    ++m_missedBeats;
    if (socket()->isValid())
        request(kHeartbeat);
}

bool KVEXImp::decodeNewsBulletin(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    std::string category;
    std::string message;
    coder.decode(tickerId);
    coder.decode(category);
    coder.decode(message);
    if (coder.isValid())
        wrapper()->newsBulletin(tickerId, category, message);
    return coder.isValid();
}

bool KVEXImp::decodeHistoricalData(Coder& coder, int32_t)
{
    int32_t tickerId = 0;
    std::string date;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    int32_t volume = 0;
    int32_t barCount = 0;
    coder.decode(tickerId);
    coder.decode(date);
    coder.decode(open);
    coder.decode(high);
    coder.decode(low);
    coder.decode(close);
    coder.decode(volume);
    coder.decode(barCount);
    if (coder.isValid())
        wrapper()->historicalData(tickerId, date, open, high, low, close, volume, barCount);
    return coder.isValid();
}

bool KVEXImp::decodeInfo(Coder& coder, int32_t)
{
    std::string info;
    coder.decode(info);
    if (coder.isValid())
        wrapper()->infoMessage(info);
    return coder.isValid();
}

bool KVEXImp::decodeHeartbeat(Coder& coder, int32_t)
{
    m_missedBeats = 0;
    return coder.isValid();
}

bool KVEXImp::decodeFee(Coder& coder, int32_t)
{
    FeeInfo fee;
    kvex::decodeFeeInfo(coder, fee);
    // The wrapper gets the address of a local record, which is gone once this decoder returns.
    if (coder.isValid())
        wrapper()->fee(&fee);
    return coder.isValid();
}

bool KVEXImp::decodeStub(Coder& coder, int32_t)
{
    return coder.isValid();
}

void KVEXImp::onDisconnected()
{
    // Only the greeting of the connection that ended is forgotten, and that before the wrapper
    // hears of the end.
    forgetGreetingOf(endedEpoch());
    wrapper()->disconnected();
}
