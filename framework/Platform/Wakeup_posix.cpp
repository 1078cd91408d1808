#include "Wakeup.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace QX {
namespace os {

Wakeup::Wakeup()
{
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd == 0) {
        // Descriptor 0 reads as "none" everywhere in the framework.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        fd = moved;
    }
    m_readFd = m_writeFd = fd;
}

Wakeup::~Wakeup()
{
    if (m_readFd > 0)
        ::close(m_readFd);
}

void Wakeup::signal()
{
    const uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(m_writeFd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
    // EAGAIN: the counter is saturated, so the descriptor is readable anyway.
}

void Wakeup::drain()
{
    uint64_t count = 0;
    ssize_t n;
    do {
        n = ::read(m_readFd, &count, sizeof count);
    } while (n < 0 && errno == EINTR);
}

} // namespace os
} // namespace QX
