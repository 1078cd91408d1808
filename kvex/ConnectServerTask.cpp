/*
 * Walks a server list in order and connects the module that each server id selects, noting
 * successes by id. The constructor takes a wrapper reference and the destructor gives it back, so
 * the wrapper can be asked for the handle whenever a worker gets to run(). If the handle is gone,
 * run() leaves the results false. done() then deletes the task, so results can only be read before
 * that.
 */
#include "kvex/ConnectServerTask.h"

#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXJava2C.h"
#include "kvex/modules/KVEXNews.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXRisk.h"
#include "kvex/modules/KVEXTrade.h"

ConnectServerTask::ConnectServerTask(KVEXWrapper* wrapper, const std::vector<AddressInfo>& servers, int32_t userId,
                                     Purpose purpose)
    : m_wrapper(wrapper), m_servers(servers), m_userId(userId), m_purpose(purpose)
{
    // Seeds the ids from 0 to ADDR_JAVA2C with false, so a server that is missing from the list or
    // fails to connect reads as not connected.
    for (int id = 0; id <= ADDR_JAVA2C; ++id)
        m_results[static_cast<AddrressId>(id)] = false;
    m_wrapper->addRef();
}

ConnectServerTask::~ConnectServerTask()
{
    m_wrapper->release();
}

intptr_t ConnectServerTask::run()
{
    // Stays in scope for the whole loop, so the handle remains in use until the last connect
    // returns.
    HandleUse handle(m_wrapper->gate());
    if (!handle)
        return 0;  // the handle is gone: nothing to connect
    for (const AddressInfo& entry : m_servers) {
        const AddressInfo server = entry;  // the entry as it stood, whatever a connect does
        if (connect(*handle.get(), server))
            m_results[server.id] = true;
    }
    return 0;
}

namespace {

// A module of a handle built without it (a wrapper on its own) connects nothing.
template <class Module, class... Args>
bool connectModule(Module* module, Args... args)
{
    return module != nullptr && module->connect(args...);
}

} // namespace

// A template because the modules are only required to offer connect and reconnect with these
// arguments, not to share a base class.
template <class Module>
bool ConnectServerTask::connectOrReconnect(Module* module, const char* host, int port) const
{
    if (module == nullptr)
        return false;
    if (m_purpose == Purpose::Reconnect)
        return module->reconnect(host, port, int{m_userId});
    return module->connect(host, port, int{m_userId});
}

bool ConnectServerTask::connect(KVEXHandle& h, const AddressInfo& server) const
{
    const char* const host = server.host.c_str();
    switch (server.id) {
    case ADDR_ORDER_QUERY:
        return connectOrReconnect(h.orderQueryModule, host, server.port);
    case ADDR_ACCOUNT_QUERY:
        return connectOrReconnect(h.accountQueryModule, host, server.port);
    case ADDR_MARKET_DATA:
        return connectOrReconnect(h.dataMarketModule, host, server.port);
    case ADDR_TRADE:
        return connectOrReconnect(h.tradeModule, host, server.port);
    case ADDR_DOMESTIC_MARKET_DATA:
        return connectOrReconnect(h.domesticDataMarketModule, host, server.port);
    case ADDR_RISK:
        return connectOrReconnect(h.riskModule, host, server.port);
    case ADDR_NEWS:
        return connectModule(h.newsModule, host, server.port);
    case ADDR_JAVA2C:
        return connectModule(h.java2cModule, host, server.port);
    default:
        return false;  // 0, 6, 7 and unknown ids name no module
    }
}

void ConnectServerTask::done(intptr_t)
{
    // The worker no longer touches a task after done(), which makes this legal; the task must
    // therefore have been created with new.
    delete this;
}

bool ConnectServerTask::connectResult(AddrressId id)
{
    return m_results[id];
}
