#pragma once
// The one connection of a historical-data handle to its server.
#include "framework/base/Coder.h"
#include "framework/base/MessageConnection.h"
#include "framework/base/ResumableList.h"
#include "framework/Platform/Mutex.h"
#include "qumle/EClient.h"
#include "qumle/EWrapper.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class QUMLEImp : public qumle::EClient, public MessageConnection<QUMLEImp> {
public:
    // Takes a reference on wrapper, released by the destructor.
    explicit QUMLEImp(qumle::EWrapper* wrapper);
    ~QUMLEImp() override;

    bool connect(const char* host, int port) override;
    int disconnect() override;
    bool reqHistoricalData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2, int32_t param3,
                           int32_t param4, int32_t param5) override;
    bool reqHistoricalTickData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                               int32_t param3) override;
    bool reqHistoricalDataVec(const std::vector<HistoricalDataRequest>& requests);

    void onDisconnected() override;

private:
    friend class MessageConnection<QUMLEImp>;

    void onGreeting();
    bool decodeError(Coder& coder, int32_t version);
    bool decodeHistoricalData(Coder& coder, int32_t version);
    bool decodeHistoricalTickData(Coder& coder, int32_t version);

    qumle::EWrapper* m_wrapper;
    // Serialises the connects of one handle. Nothing of the poll loop takes
    // it, and a connect never waits for a pass: the lock order is this mutex,
    // then the socket's and the engine list's own.
    QX::Mutex m_connectMutex;
    ResumableList<BarData> m_bars;
    ResumableList<TickData> m_ticks;
};
