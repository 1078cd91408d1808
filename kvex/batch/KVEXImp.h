#pragma once
// A single-connection trading client with the request interface EClient: the
// batch requests go through it. It implements only some of EClient, so only
// a class derived from it can be built; the library builds none.
#include "framework/Platform/PeriodicTimer.h"
#include "kvex/EWrapper.h"
#include "kvex/batch/EClient.h"
#include "kvex/modules/KVEXModule.h"

#include <atomic>
#include <string>

class KVEXImp : public kvex::EClient, public kvex::KVEXModule<KVEXImp> {
public:
    // The heartbeat reconnects after more than this many unanswered beats.
    static constexpr int kMaxMissedBeats = 300;

    explicit KVEXImp(kvex::EWrapper* wrapper);

    void onDisconnected() override;

    bool placeBatchOrder(const std::vector<OrderCombination>* orders) override;
    bool cancelBatchOrder(const std::vector<CancelOrderData>* cancels) override;
    bool request7(int value) override;
    virtual bool request46();
    virtual bool request48();
    virtual bool restartHeartbeat();

    // The heartbeat procedure for a timer whose user value is the client.
    static void heartbeatTimerProc(void* client);

    int missedBeats() const { return m_missedBeats.load(); }

protected:
    std::string m_host;
    int m_port = 0;

private:
    friend class MessageConnection<KVEXImp>;

    bool decodeNewsBulletin(Coder& coder, int32_t version);
    bool decodeHistoricalData(Coder& coder, int32_t version);
    bool decodeInfo(Coder& coder, int32_t version);
    bool decodeHeartbeat(Coder& coder, int32_t version);
    bool decodeFee(Coder& coder, int32_t version);
    bool decodeStub(Coder& coder, int32_t version);
    void heartbeatTick();

    std::atomic<int> m_missedBeats{0};
    std::atomic<bool> m_heartbeatOn{false};
    QX::os::TimerId m_timerId = nullptr;
};
