/*
 * Keeps the list of rights behind one mutex, so a check sees it either before or after a replace,
 * not halfway.
 */
#include "kvex/modules/Rights.h"

#include "framework/base/FieldCodec.h"

#include <cstring>

namespace kvex {

namespace {

bool secTypeIs(const Contract& contract, const char* text)
{
    // Lengths must agree before bytes are compared: neither FU nor FUTX counts as FUT.
    const size_t length = fixedTextLength(contract.secType, sizeof contract.secType);
    return length == std::strlen(text) && std::memcmp(contract.secType, text, length) == 0;
}

} // namespace

void Rights::replace(const std::vector<Authority>& rights)
{
    QX::MutexLock lock(m_mutex);
    m_rights = rights;
}

size_t Rights::size() const
{
    QX::MutexLock lock(m_mutex);
    return m_rights.size();
}

bool Rights::allow(const Contract& contract) const
{
    QX::MutexLock lock(m_mutex);
    if (m_rights.empty())
        return false;
    // Only a one-entry list can refuse by type; two entries let both FUT and STK through.
    if (m_rights.size() == 1 && m_rights[0] == AUTH_STOCK && secTypeIs(contract, "FUT"))
        return false;
    if (m_rights.size() == 1 && m_rights[0] == AUTH_FUTURES && secTypeIs(contract, "STK"))
        return false;
    return true;
}

} // namespace kvex
