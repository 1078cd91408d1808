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
    : m_wrapper(wrapper),
      m_ticket(wrapper->connectTickets().issue()),
      m_servers(servers),
      m_userId(userId),
      m_purpose(purpose)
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
        return 0; // the handle is gone: nothing to connect
    for (const AddressInfo& entry : m_servers) {
        if (!mayConnect())
            break;                        // disconnected or being destroyed: no server more
        const AddressInfo server = entry; // the entry as it stood, whatever a connect does
        if (connect(*handle.get(), server))
            m_results[server.id] = true;
    }
    return 0;
}

bool ConnectServerTask::mayConnect() const
{
    return m_wrapper->connectTickets().valid(m_ticket);
}

template <class Module, class Connect>
bool ConnectServerTask::connectModule(Module* module, const Connect& connect, bool passEndsIt) const
{
    if (module == nullptr)
        return false; // a handle built without it (a wrapper on its own)
    // A connection made while a disconnect pass revoked the task is ended as
    // that pass ends the module's, if it does.
    return module->connectForTask([this] { return mayConnect(); }, connect,
                                  [&] {
                                      if (passEndsIt)
                                          module->disconnect();
                                  });
}

template <class Module>
bool ConnectServerTask::connectOrReconnect(Module* module, const char* host, int port) const
{
    return connectModule(
        module,
        [&] {
            if (m_purpose == Purpose::Reconnect)
                return module->reconnect(host, port, int{m_userId});
            return module->connect(host, port, int{m_userId});
        },
        true);
}

bool ConnectServerTask::connect(KVEXHandle& h, const AddressInfo& server) const
{
    const char* const host = server.host.c_str();
    switch (server.id) {
    case ADDR_ORDER_QUERY: return connectOrReconnect(h.orderQueryModule, host, server.port);
    case ADDR_ACCOUNT_QUERY: return connectOrReconnect(h.accountQueryModule, host, server.port);
    case ADDR_MARKET_DATA: return connectOrReconnect(h.dataMarketModule, host, server.port);
    case ADDR_TRADE: return connectOrReconnect(h.tradeModule, host, server.port);
    case ADDR_DOMESTIC_MARKET_DATA: return connectOrReconnect(h.domesticDataMarketModule, host, server.port);
    case ADDR_RISK: return connectOrReconnect(h.riskModule, host, server.port);
    case ADDR_NEWS:
        return connectModule(
            h.newsModule, [&] { return h.newsModule->connect(host, server.port); }, true);
    case ADDR_JAVA2C:
        // The disconnect pass leaves the news-request connection open.
        return connectModule(
            h.java2cModule, [&] { return h.java2cModule->connect(host, server.port); }, false);
    default: return false; // 0, 6, 7 and unknown ids name no module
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
