#include "NetEngine.h"

#include "EngineCore.h"
#include "Logger.h"
#include "NetBusiness.h"
#include "NetworkTask.h"
#include "framework/Platform/Process.h"
#include "framework/Platform/Socket.h"

#include <vector>

NetEngine::NetEngine(int threadCount, void* callbackArg)
    : m_callbackArg(callbackArg),
      m_netPool(std::make_unique<ThreadPool>(threadCount)),
      m_taskPool(std::make_unique<ThreadPool>(threadCount)),
      m_core(std::make_unique<EngineCore>(this, m_taskPool.get()))
{
    QX::os::socketStartup();
    for (int i = 0; i < threadCount; ++i)
        m_core->addTask(std::make_unique<NetworkTask>(m_core.get()));
    for (const auto& task : m_core->tasks())
        m_netPool->addTask(task.get());
}

namespace {

// Poll state that a worker which outlived its join may still use: never
// freed, but kept reachable rather than lost.
void leaveToItsWorker(std::unique_ptr<EngineCore> core)
{
    static QX::Mutex* const mutex = new QX::Mutex;
    static auto* const left = new std::vector<std::unique_ptr<EngineCore>>;
    QX::MutexLock lock(*mutex);
    left->push_back(std::move(core));
}

} // namespace

NetEngine::~NetEngine()
{
    shutdown();
    if (m_leaveCore)
        leaveToItsWorker(std::move(m_core));
}

void NetEngine::shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // From here on no pass queues itself again, so no task can land in a
    // pool that is being destroyed (even one built a moment ago).
    m_core->stopRequeue();
    stop();
    // A pass blocked in its wait ends now, instead of holding up the join.
    m_core->wake();
    const bool tasksEnded = m_taskPool->shutdown();
    const bool netEnded = m_netPool->shutdown();

    // No pass runs any more: whatever is still registered leaves the engine
    // here rather than keep a pointer to it.
    for (NetBusiness* c : m_core->takeAll())
        c->release();
    if (!tasksEnded || !netEnded) {
        m_leaveCore = true;
        logError("network engine stopped with a worker still running; its poll state is left allocated");
    }
}

ConnectionList* NetEngine::connections()
{
    return &m_core->connections();
}

void NetEngine::addClient(NetBusiness* c)
{
    if (c->socket()->isValid())
        QX::os::setNonBlocking(c->socket()->fd());
    const bool added = m_core->registerClient(c);
    m_core->wake();
    if (added)
        logDebug("\xb5\xb1\xc7\xb0\xbf\xcd\xbb\xa7\xb6\xcb\xca\xfd\xc1\xbf\xce\xaa%d", // 当前客户端数量为%d
                 m_core->connections().size());
}

void NetEngine::removeClient(NetBusiness* c)
{
    bool removed = false;
    {
        // Waits for a pass that has c taken, which is kept from blocking in
        // its wait meanwhile; the busy mutex is recursive, so the pass's own
        // thread gets through at once. Nothing of c goes while the pass holds
        // it: the pass has its own reference.
        m_core->holdAwake();
        m_core->wake();
        QX::MutexLock busy(*c->busyMutex());
        removed = m_core->unregister(c);
        m_core->releaseAwake();
    }
    if (removed)
        c->release();
}

void NetEngine::forgetClient(NetBusiness* c)
{
    if (m_core)
        m_core->unregister(c);
}

void NetEngine::stop()
{
    m_taskPool->setThreadCount(0);
    m_netPool->setThreadCount(0);
    m_listening = false;
    const int fd = m_listenSocketDescriptor.exchange(-1);
    if (fd >= 0) {
        QX::os::shutdownSocket(fd); // wakes a blocked accept
        QX::os::closeSocket(fd);
    }
    if (m_listenThread != nullptr) {
        QX::os::joinThread(m_listenThread, kListenJoinMs);
        QX::os::closeThread(m_listenThread);
        m_listenThread = nullptr;
    }
}

bool NetEngine::run(uint16_t port)
{
    m_listenSocketDescriptor = -1;
    m_listenThread = nullptr;
    logDebug("run");
    if (m_acceptCallback == nullptr)
        return true;

    logDebug("run in");
    const int fd = QX::os::tcpSocket();
    if (fd < 0) {
        logError("m_listenSocketDescriptor error");
        return false;
    }
    m_listenSocketDescriptor = fd;
    if (QX::os::bindAny(fd, port) != 0) {
        logError("bind error=%d", QX::os::lastSocketError());
        return false;
    }
    if (QX::os::listenOn(fd, kListenBacklog) != 0) {
        logError("listen error=%d", QX::os::lastSocketError());
        return false;
    }
    m_listening = true;
    m_listenThread = QX::os::startThread(&NetEngine::acceptLoop, this);
    return true;
}

uint32_t NetEngine::acceptLoop(void* engine)
{
    auto* self = static_cast<NetEngine*>(engine);
    while (self->m_listening)
        self->acceptOne();
    return 0;
}

bool NetEngine::acceptOne()
{
    if (m_acceptCallback == nullptr)
        return true;
    unsigned char remoteAddr[16] = {};
    int len = sizeof remoteAddr;
    const int fd = QX::os::acceptOne(m_listenSocketDescriptor.load(), remoteAddr, &len);
    if (fd < 1)
        return false;
    m_acceptCallback(this, fd, remoteAddr, m_callbackArg);
    return true;
}

void destroyLibraryEngine(std::unique_ptr<NetEngine>& engine)
{
    if (QX::os::processIsExiting()) {
        // Deliberately left to the system, but kept reachable: it is not lost.
        static auto* const left = new std::vector<NetEngine*>;
        left->push_back(engine.release());
        return;
    }
    engine.reset();
}
