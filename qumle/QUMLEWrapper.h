#pragma once
// Turns the client's events into calls of the caller's callback table.
#include "framework/Platform/Mutex.h"
#include "qumle/EWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

struct QUMLECallbacks;
struct QUMLEHandle;

class QUMLEWrapper : public qumle::EWrapper {
public:
    explicit QUMLEWrapper(QUMLEHandle* handle) : m_handle(handle) {}

    void disconnected() override;
    void connected() override;
    void error(int32_t tickId, int32_t code, const std::string& message) override;
    void historicalData(int32_t tickerId, const std::vector<BarData>& bars, int32_t sendFlag) override;
    void historicalTickData(int32_t tickerId, const std::vector<TickData>& ticks, int32_t sendFlag) override;

    // Replaces the handle's table; waits while a callback runs on another thread.
    void setCallbacks(const QUMLECallbacks& callbacks);
    // After it returns no callback reaches the handle; waits for a running one
    // on another thread (the mutex is recursive, so a callback may detach).
    void detach();

private:
    template <class Entry, class... Args>
    void dispatch(Entry QUMLECallbacks::*entry, Args... args);

    QX::Mutex m_handleMutex;
    QUMLEHandle* m_handle; // guarded by m_handleMutex, as are its callbacks
};
