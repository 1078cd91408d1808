#pragma once
// Counting semaphore: count 0 at creation, maximum 0x7FFFFFFF.

namespace QX {

class Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void post(); // a post beyond the maximum is refused and changes nothing
    void wait(); // without time limit

private:
    void* m_handle = nullptr;
};

} // namespace QX
