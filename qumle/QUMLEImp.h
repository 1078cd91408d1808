#pragma once
// The one connection of a historical-data handle to its server.
#include "framework/base/Coder.h"
#include "framework/base/NetBusiness.h"
#include "framework/Platform/Mutex.h"
#include "qumle/EClient.h"
#include "qumle/EWrapper.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class QUMLEImp : public qumle::EClient, public NetBusiness {
public:
    // Takes a reference on wrapper, released by the destructor.
    explicit QUMLEImp(qumle::EWrapper* wrapper);
    ~QUMLEImp() override;

    bool connect(const char* host, int port) override;
    int disconnect() override;
    bool reqHistoricalData(int32_t tickerId, const Contract* contract, int32_t param1,
                           int32_t param2, int32_t param3, int32_t param4,
                           int32_t param5) override;
    bool reqHistoricalTickData(int32_t tickerId, const Contract* contract, int32_t param1,
                               int32_t param2, int32_t param3) override;
    bool reqHistoricalDataVec(const std::vector<HistoricalDataRequest>& requests);

    bool onReceive() override;
    void onDisconnected() override;

    bool greeted() const { return m_greeted.load(); }

private:
    using Handler = bool (QUMLEImp::*)(Coder&, int32_t version);

    bool decodeGreeting(Coder& coder);
    bool decodeError(Coder& coder, int32_t version);
    bool decodeHistoricalData(Coder& coder, int32_t version);
    bool decodeHistoricalTickData(Coder& coder, int32_t version);

    // One message in one transaction of the send queue: queued whole or not at all.
    template <class Body>
    bool queueRequest(int32_t messageCode, const Body& writeBody);

    std::map<int32_t, Handler> m_handlers;
    std::atomic<bool> m_greeted{false};
    qumle::EWrapper* m_wrapper;
    // Serialises connect() against the clean-up of an earlier connection, so a
    // late clean-up never touches the connection that replaced it.
    QX::Mutex m_connectMutex;
};
