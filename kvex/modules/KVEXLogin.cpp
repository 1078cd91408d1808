#include "kvex/modules/KVEXLogin.h"

#include "framework/Platform/Time.h"
#include "kvex/CoreRecordCodec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first five codes are sent; the last three arrive and are bound to decoders in the
// constructor.
constexpr int32_t kHello = 1;
constexpr int32_t kLogin = 3;
constexpr int32_t kCreateUser = 80;
constexpr int32_t kUpdatePassword = 81;
constexpr int32_t kHeartbeat = 89;
constexpr int32_t kLoginResult = 18;
constexpr int32_t kError = 55;
constexpr int32_t kHeartbeatReply = 96;

constexpr int kTimeoutId = -500;
constexpr int kTimeoutCode = 10006;

// The heartbeat tick the calling thread is running, if any.
thread_local const KVEXLogin* t_ticking = nullptr;

std::string text(const char* s)
{
    return s != nullptr ? s : "";
}

} // namespace

KVEXLogin::KVEXLogin(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kLoginResult, &KVEXLogin::decodeLoginResult);
    bind(kError, &KVEXLogin::decodeError);
    bind(kHeartbeatReply, &KVEXLogin::decodeHeartbeat);
    // Bytes behind the greeting wait until more bytes arrive.
    expectGreeting(AfterGreeting::Wait);
    holdWrapper();
}

KVEXLogin::~KVEXLogin()
{
    // The timer holds a raw pointer to this module, so ticks must be over before the members go.
    endHeartbeat();
}

bool KVEXLogin::connect(const char* host, int port)
{
    QX::MutexLock lock(connectMutex());
    // The hello first: whatever the greeting's callback sends follows it.
    return connectSocket(host, port, [&] {
        // Only now: the old connection has ended, so nothing it still brings
        // is taken for a greeting, and a refused connect leaves none undone.
        forgetGreeting();
        storeAddress(host, port, 0);
        return request(kHello);
    });
}

bool KVEXLogin::login(const char* user, const char* password, const char* mac, int value, const char* network)
{
    return request(kLogin, [&](Coder& coder) {
        coder.encode(text(user));
        coder.encode(text(password));
        coder.encode(text(mac));
        coder.encode(int32_t{value});
        coder.encode(text(network));
    });
}

bool KVEXLogin::createUser(const char* user, const char* password, const char* text1, const char* text2,
                           const char* text3, const char* mac, int value)
{
    return request(kCreateUser, [&](Coder& coder) {
        for (const char* s : {user, password, text1, text2, text3, mac})
            coder.encode(text(s));
        coder.encode(int32_t{value});
    });
}

bool KVEXLogin::updatePassword(const char* userName, const char* oldPassword, const char* newPassword, int value)
{
    return request(kUpdatePassword, [&](Coder& coder) {
        coder.encode(text(userName));
        coder.encode(text(oldPassword));
        coder.encode(text(newPassword));
        coder.encode(int32_t{value});
    });
}

void KVEXLogin::onGreeting()
{
    wrapper()->connected();
}

bool KVEXLogin::decodeLoginResult(Coder& coder, int32_t)
{
    int32_t userId = 0;
    int32_t loginCode = 0;
    std::vector<AddressInfo> loginMessage;
    std::vector<Authority> authority;
    coder.decode(userId);
    coder.decode(loginCode);
    kvex::decodeAddressInfoVector(coder, loginMessage);
    kvex::decodeAuthorityVector(coder, authority);
    if (coder.isValid()) {
        const uint64_t connection = servedEpoch();
        wrapper()->loginResult(userId, loginCode, loginMessage, authority);
        startHeartbeat(connection);
    }
    return coder.isValid();
}

bool KVEXLogin::decodeHeartbeat(Coder& coder, int32_t)
{
    // Reset before the validity test: even a reply that fails to decode shows that the server
    // answers.
    m_missedBeats = 0;
    if (!coder.isValid())
        std::printf(m_preTimer ? "!coder.isValid() && preTimer\n" : "!coder.isValid() && !preTimer\n");
    return coder.isValid();
}

bool KVEXLogin::startHeartbeat(uint64_t connection)
{
    QX::os::TimerId replaced = nullptr;
    bool started = false;
    {
        QX::MutexLock lock(m_timerMutex);
        if (m_heartbeatEnded)
            return false;
        // An ended connection's heartbeat could only time out. Looked at under
        // the mutex, since a disconnect closes the socket before it kills the
        // timer: a timer started for the connection it closes is one it kills.
        if (socket()->epoch() != connection)
            return false;
        replaced = m_timerId;
        m_timerId = QX::os::startPeriodicTimer(kHeartbeatPeriodMs, &KVEXLogin::heartbeatTimerProc, this);
        started = m_timerId != nullptr;
        if (started) {
            m_missedBeats = 0;
            m_preTimer = true;
        }
    }
    // Outside the mutex: the old timer's running tick may be inside
    // disconnect(), which takes it.
    if (replaced != nullptr)
        QX::os::stopPeriodicTimer(replaced);
    return started;
}

void KVEXLogin::killTimer()
{
    QX::os::TimerId running = nullptr;
    {
        QX::MutexLock lock(m_timerMutex);
        // Taking the id out under the mutex lets only one of two concurrent callers stop the
        // timer.
        running = m_timerId;
        m_timerId = nullptr;
    }
    if (running != nullptr)
        QX::os::stopPeriodicTimer(running);
}

void KVEXLogin::endHeartbeat()
{
    {
        QX::MutexLock lock(m_timerMutex);
        // Set before killTimer: a startHeartbeat that got the mutex first has stored its timer for
        // killTimer to find, and a later one sees the flag and starts none.
        m_heartbeatEnded = true;
    }
    m_preTimer = false;
    killTimer();
    // A tick whose timeout stopped its timer itself may still be running
    // (its callback may be the one that destroys the handle).
    const int own = onHeartbeatThread() ? 1 : 0;
    while (m_ticksRunning.load() > own)
        QX::os::sleepMs(1);
}

bool KVEXLogin::onHeartbeatThread() const
{
    return t_ticking == this;
}

void KVEXLogin::heartbeatTimerProc(void* module)
{
    static_cast<KVEXLogin*>(module)->heartbeatTick();
}

void KVEXLogin::heartbeatTick()
{
    ++m_ticksRunning;
    const KVEXLogin* const outer = t_ticking;
    t_ticking = this;
    if (m_preTimer) {
        // The test comes before the count: the 32nd tick without an answer
        // gives up, about 64 s after the last one.
        if (m_missedBeats > kMaxMissedBeats) {
            m_preTimer = false;
            wrapper()->error(kTimeoutId, kTimeoutCode, "");
            disconnect();
        }
        ++m_missedBeats;
        if (socket()->isValid())
            keepAliveRequest(kHeartbeat);
    }
    t_ticking = outer;
    --m_ticksRunning; // the tick's last touch of the module
}

void KVEXLogin::disconnect()
{
    socket()->close();
    wrapper()->disconnectAll();
    // The ended flag stays untouched, so a later login can start the heartbeat again.
    killTimer();
    forgetGreeting();
}

void KVEXLogin::onDisconnected()
{
    forgetGreetingOf(endedEpoch());
    wrapper()->disconnected();
}
