#include "NetEngine.h"

#include "Logger.h"
#include "NetBusiness.h"
#include "NetworkTask.h"
#include "framework/Platform/Process.h"
#include "framework/Platform/Socket.h"

NetEngine::NetEngine(int threadCount, void* callbackArg)
    : m_callbackArg(callbackArg),
      m_netPool(std::make_unique<ThreadPool>(threadCount)),
      m_taskPool(std::make_unique<ThreadPool>(threadCount))
{
    QX::os::socketStartup();
    for (int i = 0; i < threadCount; ++i) {
        m_tasks.push_back(std::make_unique<NetworkTask>(this, &m_connections));
        m_netPool->addTask(m_tasks.back().get());
    }
}

NetEngine::~NetEngine()
{
    {
        // From here on no pass queues itself again, so no task can land in a
        // pool that is being destroyed (even one built a moment ago).
        QX::MutexLock lock(m_requeueMutex);
        m_stopping = true;
    }
    stop();
    m_taskPool.reset();
    m_netPool.reset();

    // No pass runs any more: whatever is still registered leaves the engine
    // here rather than keep a pointer to it.
    for (NetBusiness* c : m_connections.takeAll()) {
        NetEngine* self = this;
        c->m_engine.compare_exchange_strong(self, nullptr);
        c->release();
    }
}

void NetEngine::addClient(NetBusiness* c)
{
    if (c->socket()->isValid())
        QX::os::setNonBlocking(c->socket()->fd());
    int count = 0;
    {
        QX::MutexLock lock(m_connections.mutex());
        if (!m_connections.add(c))
            return;  // already registered here: one entry, one reference
        // Under the list mutex, so no pass can drop the reference before it
        // is taken.
        c->addRef();
        c->m_engine.store(this);
        count = m_connections.size();
    }
    logDebug("\xb5\xb1\xc7\xb0\xbf\xcd\xbb\xa7\xb6\xcb\xca\xfd\xc1\xbf\xce\xaa%d", count);  // 当前客户端数量为%d
}

void NetEngine::removeClient(NetBusiness* c)
{
    bool removed = false;
    {
        // Waits for a pass that has c taken; the busy mutex is recursive, so
        // the pass's own thread gets through at once.
        QX::MutexLock busy(*c->busyMutex());
        removed = unlist(c);
    }
    if (removed)
        c->release();
}

bool NetEngine::detachClosed(NetBusiness* c)
{
    QX::MutexLock lock(m_connections.mutex());
    // Its owner may have connected it again since the pass looked: then it
    // stays, as a registration made now would find it listed and add nothing.
    if (c->socket()->isValid())
        return false;
    return unlist(c);
}

void NetEngine::forgetClient(NetBusiness* c)
{
    QX::MutexLock busy(*c->busyMutex());
    unlist(c);
}

bool NetEngine::unlist(NetBusiness* c)
{
    QX::MutexLock lock(m_connections.mutex());
    if (!m_connections.remove(c))
        return false;
    NetEngine* self = this;
    c->m_engine.compare_exchange_strong(self, nullptr);
    return true;
}

void NetEngine::requeue(NetworkTask* task)
{
    QX::MutexLock lock(m_requeueMutex);
    if (!m_stopping)
        m_taskPool->addTask(task);
}

void NetEngine::stop()
{
    m_taskPool->setThreadCount(0);
    m_netPool->setThreadCount(0);
    m_listening = false;
    const int fd = m_listenSocketDescriptor.exchange(-1);
    if (fd >= 0) {
        QX::os::shutdownSocket(fd);  // wakes a blocked accept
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
        static_cast<void>(engine.release());  // deliberately left to the system
        return;
    }
    engine.reset();
}
