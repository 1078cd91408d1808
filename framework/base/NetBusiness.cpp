#include "NetBusiness.h"

#include "NetEngine.h"

NetBusiness::NetBusiness(int queueCapacity, int fd) : m_socket(std::make_unique<ClientSocket>(queueCapacity, fd))
{
}

NetBusiness::~NetBusiness()
{
    // Only an object deleted without its references can still be listed: its
    // registration's reference is gone with it, so it is not dropped again.
    if (NetEngine* engine = m_engine.load())
        engine->forgetClient(this);
}

bool NetBusiness::onReceiveAll()
{
    while (onReceive()) {
    }
    return !m_socket->receiveQueueFull();
}
