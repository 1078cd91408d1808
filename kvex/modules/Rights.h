#pragma once
// The user's rights from the login reply, and the check that refuses an
// order or a market-data subscription for an instrument of the wrong kind.
// Replaced on the login module's worker while callers' threads check.
#include "framework/Platform/Mutex.h"
#include "kvex/CoreRecords.h"

#include <vector>

namespace kvex {

class Rights {
public:
    void replace(const std::vector<Authority>& rights);
    size_t size() const;
    // The contract's secType, read no further than its field, against the
    // list: refused for an empty list, for [stocks] with "FUT" and for
    // [futures] with "STK"; allowed otherwise.
    bool allow(const Contract& contract) const;

private:
    mutable QX::Mutex m_mutex; // a leaf
    std::vector<Authority> m_rights;
};

} // namespace kvex
