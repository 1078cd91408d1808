#include "kvex/ConnectServerTask.h"

#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXJava2C.h"
#include "kvex/modules/KVEXNews.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXRisk.h"
#include "kvex/modules/KVEXTrade.h"

ConnectServerTask::ConnectServerTask(KVEXWrapper* wrapper, const std::vector<AddressInfo>& servers, int32_t userId)
    : m_wrapper(wrapper), m_servers(servers), m_userId(userId)
{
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

bool ConnectServerTask::connect(KVEXHandle& h, const AddressInfo& server) const
{
    const char* const host = server.host.c_str();
    switch (server.id) {
    case ADDR_ORDER_QUERY:
        return connectModule(h.orderQueryModule, host, server.port, m_userId);
    case ADDR_ACCOUNT_QUERY:
        return connectModule(h.accountQueryModule, host, server.port, m_userId);
    case ADDR_MARKET_DATA:
        return connectModule(h.dataMarketModule, host, server.port, m_userId);
    case ADDR_TRADE:
        return connectModule(h.tradeModule, host, server.port, m_userId);
    case ADDR_DOMESTIC_MARKET_DATA:
        return connectModule(h.domesticDataMarketModule, host, server.port, m_userId);
    case ADDR_RISK:
        return connectModule(h.riskModule, host, server.port, m_userId);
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
    delete this;
}

bool ConnectServerTask::connectResult(AddrressId id)
{
    return m_results[id];
}
