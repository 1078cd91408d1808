/*
 * Turns each library callback into an Event and keeps them all in one list, in the order they were
 * recorded. The static callbacks find their Recorder through the handle's user data, so it must be
 * bound before the first callback and outlive the last. One mutex guards the list; readers get
 * copies or block until enough events of a kind are in it.
 */
#include "tests/qumle/Recorder.h"

namespace qumletest {

namespace {

Recorder* recorderOf(void* handle)
{
    return static_cast<Recorder*>(QUMLEUserData(handle));
}

} // namespace

const QUMLECallbacks& Recorder::table()
{
    static const QUMLECallbacks callbacks = {&onError, &onConnected, &onDisconnected, &onBars, &onTicks};
    return callbacks;
}

void Recorder::record(Event e)
{
    // Set here, on the calling thread, so the event names the thread that ran the callback.
    e.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(e));
    m_changed.notify_all();
}

std::vector<Event> Recorder::events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<Event> Recorder::eventsOf(Event::Kind kind) const
{
    std::vector<Event> out;
    // events() returns a copy, so moving out of its elements leaves m_events intact.
    for (Event& e : events()) {
        if (e.kind == kind)
            out.push_back(std::move(e));
    }
    return out;
}

size_t Recorder::count(Event::Kind kind) const
{
    return eventsOf(kind).size();
}

bool Recorder::waitFor(Event::Kind kind, size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Recounts the whole list at each wake-up, so events recorded before the call count too.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const Event& e : m_events)
            seen += e.kind == kind ? 1 : 0;
        return seen >= n;
    });
}

void Recorder::onError(void* h, int32_t tickId, int32_t code, const char* message)
{
    Event e(Event::kError);
    e.id = tickId;
    e.code = code;
    e.message = message;
    recorderOf(h)->record(std::move(e));
}

void Recorder::onConnected(void* h)
{
    recorderOf(h)->record(Event(Event::kConnected));
}

void Recorder::onDisconnected(void* h)
{
    recorderOf(h)->record(Event(Event::kDisconnected));
}

void Recorder::onBars(void* h, int32_t tickerId, const std::vector<BarData>* bars, int32_t flag)
{
    Event e(Event::kBars);
    e.id = tickerId;
    // Copied, so the event does not depend on the caller's vector once the callback returns.
    e.bars = *bars;
    e.sendFlag = flag;
    recorderOf(h)->record(std::move(e));
}

void Recorder::onTicks(void* h, int32_t tickerId, const std::vector<TickData>* ticks, int32_t flag)
{
    Event e(Event::kTicks);
    e.id = tickerId;
    e.ticks = *ticks;
    e.sendFlag = flag;
    recorderOf(h)->record(std::move(e));
}

} // namespace qumletest
