#pragma once
// A wake-up channel for a thread that blocks in a readiness wait: its
// descriptor goes into the wait's read set, and any thread's signal() makes
// the wait end. An eventfd on Linux, a loopback socket pair on Windows.
namespace QX {
namespace os {

class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // False when the system gave no channel; the waits then must not block.
    bool valid() const { return m_readFd > 0; }
    // The descriptor to watch for readability.
    int fd() const { return m_readFd; }
    // Makes the descriptor readable; callable from any thread.
    void signal();
    // Takes back every signal given so far; called by the waiting thread.
    void drain();

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

} // namespace os
} // namespace QX
