#include "qumle/QUMLEWrapper.h"

#include "qumle/QUMLEHandle.h"

template <class Entry, class... Args>
void QUMLEWrapper::dispatch(Entry QUMLECallbacks::*entry, Args... args)
{
    // The callback runs under the mutex so that detach() cannot return while
    // it is still running.
    QX::MutexLock lock(m_handleMutex);
    if (m_handle == nullptr)
        return;
    const Entry callback = m_handle->callbacks.*entry;
    if (callback != nullptr)
        callback(m_handle, args...);
}

void QUMLEWrapper::disconnected()
{
    dispatch(&QUMLECallbacks::disconnected);
}

void QUMLEWrapper::connected()
{
    dispatch(&QUMLECallbacks::connected);
}

void QUMLEWrapper::error(int32_t tickId, int32_t code, const std::string& message)
{
    dispatch(&QUMLECallbacks::error, tickId, code, message.c_str());
}

void QUMLEWrapper::historicalData(int32_t tickerId, const std::vector<BarData>& bars, int32_t sendFlag)
{
    dispatch(&QUMLECallbacks::historicalData, tickerId, &bars, sendFlag);
}

void QUMLEWrapper::historicalTickData(int32_t tickerId, const std::vector<TickData>& ticks, int32_t sendFlag)
{
    dispatch(&QUMLECallbacks::historicalTickData, tickerId, &ticks, sendFlag);
}

void QUMLEWrapper::setCallbacks(const QUMLECallbacks& callbacks)
{
    QX::MutexLock lock(m_handleMutex);
    if (m_handle != nullptr)
        m_handle->callbacks = callbacks;
}

void QUMLEWrapper::detach()
{
    QX::MutexLock lock(m_handleMutex);
    m_handle = nullptr;
}
