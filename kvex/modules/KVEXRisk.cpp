/*
 * Handles the risk connection: it identifies the user, requests risk parameters and raises
 * notices, parameters and account states on the wrapper. Queuing the identify message does not
 * make the module connected; the flag is set only when decodeGreeting has read the server's
 * greeting. It is cleared by disconnect or by the end of the connection it was set for.
 */
#include "kvex/modules/KVEXRisk.h"

#include "framework/base/Logger.h"
#include "kvex/CoreRecords.h"

#include <string>

namespace {

constexpr int32_t kIdentify = 1;
constexpr int32_t kReqRiskParam = 46;
constexpr int32_t kRiskNotice = 43;
constexpr int32_t kRiskParam = 47;
constexpr int32_t kUserAccountState = 73;

} // namespace

KVEXRisk::KVEXRisk(kvex::EWrapper* wrapper) : KVEXModule(wrapper)
{
    bind(kRiskNotice, &KVEXRisk::decodeRiskNotice);
    bind(kRiskParam, &KVEXRisk::decodeRiskParam);
    bind(kUserAccountState, &KVEXRisk::decodeUserAccountState);
    holdWrapper();
}

bool KVEXRisk::connect(const char* host, int port, int userId)
{
    QX::MutexLock lock(connectMutex());
    // Kept even if the connect fails, so checkConnections can post a reconnect to the same server.
    storeAddress(host, port, userId);
    return connectSocket(host, port, [&] { return identify(userId); });
}

bool KVEXRisk::identify(int userId)
{
    return request(kIdentify, [&](Coder& coder) { coder.encode(int32_t{userId}); });
}

bool KVEXRisk::reqRiskParam()
{
    // Goes out without checkConnections, so it neither waits for the greeting nor causes a
    // reconnect.
    return request(kReqRiskParam);
}

bool KVEXRisk::checkConnections()
{
    return KVEXModule::checkConnections(isConnected(), ADDR_RISK);
}

void KVEXRisk::disconnect()
{
    socket()->close();
    m_connected.clear();
}

bool KVEXRisk::decodeRiskNotice(Coder& coder, int32_t)
{
    int32_t time = 0;
    std::string title;
    std::string text;
    int32_t secType = 0;
    coder.decode(time);
    coder.decode(title);
    coder.decode(text);
    coder.decode(secType);
    // Fields are locals, so a notice that did not decode fully leaves nothing behind.
    if (coder.isValid())
        wrapper()->riskNotice(time, title, text, secType);
    return coder.isValid();
}

bool KVEXRisk::decodeRiskParam(Coder& coder, int32_t)
{
    int32_t type = 0;
    double value = 0;
    coder.decode(type);
    coder.decode(value);
    if (coder.isValid())
        wrapper()->riskParam(type, value);
    return coder.isValid();
}

bool KVEXRisk::decodeUserAccountState(Coder& coder, int32_t)
{
    // Logged before decoding, so attempts that fail appear as well; the state type is logged only
    // after the callback.
    logDebug("decodeUserAccountState\n");
    int32_t stateType = 0;
    int32_t secType = 0;
    coder.decode(stateType);
    coder.decode(secType);
    if (coder.isValid()) {
        wrapper()->userAccountState(stateType, secType);
        logDebug("stateType=%d", stateType);
    }
    return coder.isValid();
}

bool KVEXRisk::decodeGreeting(Coder& coder)
{
    // Once greeted, the coder is left untouched, so later bytes are not taken for a second
    // greeting.
    if (isConnected())
        return true;
    if (readGreeting(coder))
        m_connected.set(socket()->epoch());
    return isConnected();
}

void KVEXRisk::onDisconnected()
{
    kvex::logModuleDisconnected();
    // Only the ended connection's own flag is cleared; one set by a newer greeting stays.
    m_connected.clearIfFor(endedEpoch());
}
