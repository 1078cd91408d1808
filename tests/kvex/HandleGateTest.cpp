// The gate between the library's threads and a trading handle: stays nest,
// a thread may be inside several gates, a detach waits for every other
// thread inside and never for itself, and nothing gets in once it returned.
#include "framework/Platform/Time.h"
#include "kvex/HandleGate.h"
#include "kvex/KVEXHandle.h"
#include "tests/framework/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qxtest::waitFor;

// A detach run on a thread of its own, so that the test can watch it wait.
class Detach {
public:
    explicit Detach(HandleGate& gate)
        : m_thread([&] {
              gate.detachAndWait();
              m_returned = true;
          })
    {
    }
    ~Detach() { m_thread.join(); }
    Detach(const Detach&) = delete;
    Detach& operator=(const Detach&) = delete;
    bool returned() const { return m_returned; }
    // Still waiting after a while (a detach that returns early would be seen).
    bool waiting() const
    {
        QX::os::sleepMs(30);
        return !m_returned;
    }

private:
    std::atomic<bool> m_returned{false};
    std::thread m_thread;
};

class HandleGateTest : public testing::Test {
protected:
    KVEXHandle m_first;
    KVEXHandle m_second;
    HandleGate m_a;
    HandleGate m_b;

    void SetUp() override
    {
        m_a.attach(&m_first);
        m_b.attach(&m_second);
    }
};

TEST_F(HandleGateTest, NestedStaysAreCountedForTheirThreadAndLeftInTurn)
{
    EXPECT_FALSE(m_a.enteredHere());
    {
        const HandleUse outer(m_a);
        ASSERT_EQ(outer.get(), &m_first);
        const HandleUse inner(m_a);
        EXPECT_EQ(inner.get(), &m_first);
        EXPECT_EQ(m_a.enter(), &m_first);
        EXPECT_EQ(m_a.depthHere(), 3);
        m_a.leave();
        EXPECT_EQ(m_a.depthHere(), 2);
        EXPECT_TRUE(m_a.enteredHere());
        EXPECT_FALSE(m_b.enteredHere());
    }
    EXPECT_FALSE(m_a.enteredHere());
    // Nothing of this thread's stays is left behind: a detach elsewhere
    // waits for nobody.
    Detach detach(m_a);
    EXPECT_TRUE(waitFor([&] { return detach.returned(); }));
}

// Stays in two gates interleaved, deeper than the thread's fixed slots:
// each gate counts its own, whatever lies between them.
TEST_F(HandleGateTest, StaysInSeveralGatesInterleavedAndDeepKeepTheirOwnCounts)
{
    constexpr int kDepth = 21;
    std::vector<HandleGate*> entered;
    for (int i = 0; i < kDepth; ++i) {
        HandleGate& gate = (i % 3 == 2) ? m_b : m_a;
        ASSERT_NE(gate.enter(), nullptr);
        entered.push_back(&gate);
    }
    EXPECT_EQ(m_a.depthHere(), 14);
    EXPECT_EQ(m_b.depthHere(), 7);
    // Leaving out of order takes the innermost stay of that gate.
    m_b.leave();
    m_a.leave();
    EXPECT_EQ(m_a.depthHere(), 13);
    EXPECT_EQ(m_b.depthHere(), 6);
    {
        // A detach on another thread waits for every one of them.
        Detach detach(m_a);
        EXPECT_TRUE(detach.waiting());
        while (m_a.depthHere() > 1)
            m_a.leave();
        EXPECT_TRUE(detach.waiting()) << "one stay is left";
        EXPECT_TRUE(m_b.enteredHere());
        m_a.leave();
        EXPECT_TRUE(waitFor([&] { return detach.returned(); }));
    }
    EXPECT_EQ(m_a.enter(), nullptr);
    EXPECT_EQ(m_b.depthHere(), 6);
    while (m_b.enteredHere())
        m_b.leave();
}

// A destruction from inside an event of the handle: the detach returns
// without waiting for the thread's own stays, and from then on even a
// nested enter finds the gate closed.
TEST_F(HandleGateTest, DetachFromInsideReturnsAtOnceAndClosesTheGateToNestedEnters)
{
    const HandleUse event(m_a);
    const HandleUse nested(m_a);
    const HandleUse other(m_b);
    const HandleUse inner(m_a);
    ASSERT_TRUE(inner);
    m_a.detachAndWait();
    EXPECT_EQ(m_a.peek(), nullptr);
    const HandleUse late(m_a);
    EXPECT_FALSE(late);
    EXPECT_EQ(m_a.depthHere(), 3);
    EXPECT_EQ(m_b.enter(), &m_second); // the other gate is open as before
    m_b.leave();
}

// An event raised right inside a stay of its own gate leans on that stay:
// it reads the handle and adds nothing; one raised anywhere else (no stay,
// or another gate's innermost) stays on its own, which a detach on another
// thread waits for. Once an event of the step closed the gate, the next
// finds it closed.
TEST_F(HandleGateTest, AnEventInsideAStayOfItsGateLeansOnItAndAnyOtherStaysOnItsOwn)
{
    {
        auto alone = std::make_unique<EventStay>(m_a);
        ASSERT_EQ(alone->get(), &m_first);
        EXPECT_EQ(m_a.depthHere(), 1);
        {
            const HandleUse other(m_b);
            const EventStay insideOther(m_a);
            EXPECT_EQ(insideOther.get(), &m_first);
            EXPECT_EQ(m_a.depthHere(), 2);
        }
        Detach detach(m_a);
        EXPECT_TRUE(detach.waiting());
        alone.reset();
        EXPECT_TRUE(waitFor([&] { return detach.returned(); }));
    }
    EXPECT_FALSE(m_a.enteredHere());
    m_a.attach(&m_first);
    const HandleUse step(m_a);
    {
        const EventStay leaning(m_a);
        EXPECT_EQ(leaning.get(), &m_first);
        EXPECT_EQ(m_a.depthHere(), 1);
        m_a.detachAndWait(); // the event destroys its own handle
    }
    const EventStay next(m_a);
    EXPECT_FALSE(next);
    EXPECT_TRUE(m_a.enteredHere());
}

TEST_F(HandleGateTest, DetachWaitsForAnotherThreadsStayThroughItsNestedOnes)
{
    std::atomic<int> step{0};
    std::atomic<bool> nestedGotNothing{false};
    std::thread event([&] {
        const HandleUse outer(m_a);
        {
            const HandleUse nested(m_a);
            step = 1;
            waitFor([&] { return step.load() == 2; });
        }
        step = 3;
        waitFor([&] { return step.load() == 4; });
        const HandleUse late(m_a); // the detach has begun: nested or not, closed
        nestedGotNothing = !late;
    });
    ASSERT_TRUE(waitFor([&] { return step.load() == 1; }));
    {
        Detach detach(m_a);
        EXPECT_TRUE(detach.waiting());
        step = 2;
        ASSERT_TRUE(waitFor([&] { return step.load() == 3; }));
        EXPECT_TRUE(detach.waiting()) << "the outer stay is still there";
        step = 4;
        EXPECT_TRUE(waitFor([&] { return detach.returned(); }));
    }
    event.join();
    EXPECT_TRUE(nestedGotNothing);
}

// Threads enter and leave in a loop, some nested, while the gate is
// detached: once the detach returned, no thread is inside, and none gets in.
TEST_F(HandleGateTest, NothingIsInsideOnceADetachRacingEventsReturned)
{
    constexpr int kThreads = 4;
    std::atomic<int> inside{0};
    std::atomic<bool> detached{false};
    std::atomic<int> lateEntries{0};
    std::atomic<int> entries{0};
    std::vector<std::thread> events;
    for (int t = 0; t < kThreads; ++t) {
        events.emplace_back([&, t] {
            for (int round = 0; round < 200000; ++round) {
                const HandleUse use(m_a);
                if (!use)
                    break;
                ++inside;
                if (detached)
                    ++lateEntries;
                if ((round + t) % 2 == 0) {
                    const HandleUse nested(m_a);
                    if (nested && detached)
                        ++lateEntries;
                }
                ++entries;
                --inside;
            }
        });
    }
    ASSERT_TRUE(waitFor([&] { return entries.load() > 1000; }));
    m_a.detachAndWait();
    detached = true;
    EXPECT_EQ(inside.load(), 0);
    for (std::thread& e : events)
        e.join();
    EXPECT_EQ(lateEntries.load(), 0);
    EXPECT_EQ(m_a.enter(), nullptr);
}

} // namespace
