#pragma once
// Whether a connection task of one handle may still connect. A task carries
// the ticket it was given when it was made. Every disconnect pass revokes
// the tickets given before it, so neither the servers of a login reply still
// being connected nor a reconnect still waiting for the pool undo the
// caller's disconnect; the handle's destruction revokes every ticket for good.
#include <atomic>
#include <cstdint>

namespace kvex {

class ConnectTickets {
public:
    using Ticket = uint64_t;

    Ticket issue() const { return m_passes.load(); }
    bool valid(Ticket ticket) const { return !m_ended.load() && m_passes.load() == ticket; }

    // A disconnect pass begins.
    void revokeIssued() { ++m_passes; }
    // The handle is being destroyed.
    void revokeForGood() { m_ended = true; }
    bool revokedForGood() const { return m_ended.load(); }

private:
    std::atomic<uint64_t> m_passes{0};
    std::atomic<bool> m_ended{false};
};

} // namespace kvex
