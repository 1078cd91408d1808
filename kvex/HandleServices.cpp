#include "kvex/HandleServices.h"

#include "framework/Platform/Time.h"
#include "framework/base/Logger.h"
#include "framework/base/SharedEngine.h"
#include "framework/base/Task.h"
#include "kvex/ConnectServerTask.h"
#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXJava2C.h"
#include "kvex/modules/KVEXLogin.h"
#include "kvex/modules/KVEXNews.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXRisk.h"
#include "kvex/modules/KVEXSymbol.h"
#include "kvex/modules/KVEXTrade.h"
#include "kvex/modules/KVEXUpdate.h"

#include <memory>

namespace kvex {

namespace {

template <class Module>
Module* holdModule(Module* module)
{
    module->addRef();
    return module;
}

// Every module of the handle, for the steps that treat them alike.
template <class Step>
void forEachModule(KVEXHandle& h, Step step)
{
    step(*h.loginModule);
    step(*h.accountQueryModule);
    step(*h.orderQueryModule);
    step(*h.tradeModule);
    step(*h.updateModule);
    step(*h.dataMarketModule);
    step(*h.domesticDataMarketModule);
    step(*h.riskModule);
    step(*h.newsModule);
    step(*h.symbolModule);
    step(*h.java2cModule);
}

} // namespace

// The rest of a destruction that was asked for on a thread of the handle:
// run on the process-wide pool, where it may wait for that thread.
class DestroyTask : public QX::Task {
public:
    explicit DestroyTask(KVEXHandle* handle) : m_handle(handle) {}
    intptr_t run() override
    {
        HandleServices::finishDestroy(m_handle);
        return 0;
    }
    void done(intptr_t) override { delete this; }

private:
    KVEXHandle* const m_handle;
};

KVEXHandle* HandleServices::create()
{
    auto handle = std::make_unique<KVEXHandle>();
    KVEXHandle& h = *handle;
    h.wrapper = new KVEXWrapper;
    h.wrapper->setHandle(&h);
    h.wrapper->addRef();
    h.updateModule = holdModule(new KVEXUpdate(h.wrapper));
    h.loginModule = holdModule(new KVEXLogin(h.wrapper));
    h.dataMarketModule = holdModule(new KVEXDataMarket(h.wrapper, 0));
    h.domesticDataMarketModule = holdModule(new KVEXDataMarket(h.wrapper, 1));
    h.orderQueryModule = holdModule(new KVEXQuery(h.wrapper, 1));
    h.accountQueryModule = holdModule(new KVEXQuery(h.wrapper, 0));
    h.tradeModule = holdModule(new KVEXTrade(h.wrapper, 0));
    h.symbolModule = holdModule(new KVEXSymbol(h.wrapper));
    h.riskModule = holdModule(new KVEXRisk(h.wrapper));
    h.newsModule = holdModule(new KVEXNews(h.wrapper));
    h.java2cModule = holdModule(new KVEXJava2C(h.wrapper));
    logConfig("logfile", "track_text.log");
    return handle.release(); // freed by destroy
}

void HandleServices::disconnect(KVEXHandle& h)
{
    // Before anything is closed, and by a pass that finds another one under
    // way as well: a task made before it must not connect after it.
    h.wrapper->connectTickets().revokeIssued();
    if (!h.wrapper->beginDisconnectPass())
        return;
    // The login module's disconnect asks for a pass again: that one returns
    // at once, so every connection is closed once. The symbol module (never
    // connected) and the news-request connection are left alone.
    const auto close = [](auto* module) {
        if (module != nullptr) // a handle built without its modules
            module->disconnect();
    };
    close(h.loginModule);
    close(h.orderQueryModule);
    close(h.accountQueryModule);
    close(h.tradeModule);
    close(h.updateModule);
    close(h.dataMarketModule);
    close(h.domesticDataMarketModule);
    close(h.riskModule);
    close(h.newsModule);
    h.wrapper->endDisconnectPass();
}

void HandleServices::connectLoginServers(KVEXHandle& h, const std::vector<AddressInfo>& servers, int32_t userId)
{
    // Run here as a pool worker would run it: run, then done, which destroys it.
    auto* task = new ConnectServerTask(h.wrapper, servers, userId);
    task->done(task->run());
}

void HandleServices::handOverRights(KVEXHandle& h, const std::vector<Authority>& authority)
{
    // A handle built without its modules (a wrapper on its own) takes none.
    if (h.tradeModule != nullptr)
        h.tradeModule->setAuthority(authority);
    if (h.dataMarketModule != nullptr)
        h.dataMarketModule->setAuthority(authority);
    if (h.domesticDataMarketModule != nullptr)
        h.domesticDataMarketModule->setAuthority(authority);
}

bool HandleServices::onHandleThread(const KVEXHandle& h)
{
    // Inside an event of the handle (a refusal's callback runs on the
    // caller's thread), the wrapper must outlive the event's return.
    if (h.wrapper->gate().enteredHere() || h.loginModule->onHeartbeatThread())
        return true;
    bool own = false;
    forEachModule(const_cast<KVEXHandle&>(h), [&](auto& module) { own = own || module.onOwnWorker(); });
    return own;
}

void HandleServices::destroy(KVEXHandle* h)
{
    if (h == nullptr)
        return;
    // What runs inside the handle for long (a login reply's connects, an
    // order-id wait) ends early, so that the detaching waits for it briefly.
    h->wrapper->beginDestruction();
    // From here on no event reaches the handle, and none runs elsewhere.
    h->wrapper->setHandle(nullptr);
    if (onHandleThread(*h)) {
        // A callback or the heartbeat of this very handle: the engines
        // cannot be stopped from their own threads. The handle counts as
        // gone for the caller; the pool finishes once this thread is free.
        sharedEngine()->engine()->taskPool()->addTask(new DestroyTask(h));
        return;
    }
    finishDestroy(h);
}

void HandleServices::finishDestroy(KVEXHandle* h)
{
    // The thread that asked for the destruction has left the handle's event.
    h->wrapper->gate().detachAndWait();
    // A tick that runs now (perhaps in the middle of a disconnect pass) ends
    // first, and no later one comes.
    h->loginModule->endHeartbeat();
    // Nor does a disconnect pass that another thread has begun: this thread
    // takes the pass for good.
    while (!h->wrapper->beginDisconnectPass())
        QX::os::sleepMs(1);
    // Every module leaves its engine: connections closed, workers joined,
    // registrations let go. Then the handle's references are the last.
    forEachModule(*h, [](auto& module) { module.leaveEngine(); });
    h->wrapper->release();
    h->loginModule->release();
    h->accountQueryModule->release();
    h->orderQueryModule->release();
    h->tradeModule->release();
    h->updateModule->release();
    h->dataMarketModule->release();
    h->domesticDataMarketModule->release();
    h->riskModule->release();
    h->newsModule->release();
    h->symbolModule->release();
    h->java2cModule->release();
    delete h;
}

} // namespace kvex
