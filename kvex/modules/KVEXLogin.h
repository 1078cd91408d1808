#pragma once
// The handle's connection to the login server: greeting, login, users and
// passwords, the login reply that names every other server, errors, and the
// heartbeat that keeps the login alive.
#include "framework/Platform/PeriodicTimer.h"
#include "kvex/modules/KVEXModule.h"

#include <atomic>
#include <cstdint>

class KVEXLogin : public kvex::KVEXModule<KVEXLogin> {
public:
    static constexpr uint32_t kHeartbeatPeriodMs = 2000;
    // The heartbeat gives up after more than this many unanswered beats.
    static constexpr int kMaxMissedBeats = 30;

    explicit KVEXLogin(kvex::EWrapper* wrapper);
    ~KVEXLogin() override;

    void onDisconnected() override;

    bool connect(const char* host, int port);
    void disconnect();
    bool login(const char* user, const char* password, const char* mac, int value, const char* network);
    bool createUser(const char* user, const char* password, const char* text1, const char* text2, const char* text3,
                    const char* mac, int value);
    bool updatePassword(const char* userName, const char* oldPassword, const char* newPassword, int value);
    // Starts (or restarts) the heartbeat for the login connection of that
    // epoch, while it is still the socket's: one that has ended (a disconnect
    // while a login reply's servers were connected) gets none.
    bool startHeartbeat(uint64_t connection);

    // Stops the heartbeat for good (the handle is going): waits for a tick
    // that runs now, unless called from that tick, and starts none again.
    void endHeartbeat();
    // Called on this module's heartbeat thread, inside a tick.
    bool onHeartbeatThread() const;

    int missedBeats() const { return m_missedBeats.load(); }
    bool heartbeatRunning() const { return m_preTimer.load(); }

private:
    friend class MessageConnection<KVEXLogin>;

    void onGreeting();
    bool decodeLoginResult(Coder& coder, int32_t version);
    bool decodeHeartbeat(Coder& coder, int32_t version);
    static void heartbeatTimerProc(void* module);
    void heartbeatTick();
    // Takes the running timer (if any) out of the module and stops it.
    void killTimer();

    std::atomic<int> m_missedBeats{0};
    std::atomic<bool> m_preTimer{false};
    // Ticks running now. A tick that times out stops its own timer, and such
    // a stop waits for nothing; endHeartbeat waits for the tick by this count.
    std::atomic<int> m_ticksRunning{0};
    QX::Mutex m_timerMutex;              // one timer change at a time; never held while waiting for a tick
    QX::os::TimerId m_timerId = nullptr; // guarded by m_timerMutex
    bool m_heartbeatEnded = false;       // guarded by m_timerMutex
};
