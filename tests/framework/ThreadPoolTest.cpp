// Threads, the task queue and the thread pool, on real threads.
#include "framework/base/Task.h"
#include "framework/base/Thread.h"
#include "framework/base/ThreadPool.h"
#include "framework/Platform/Time.h"
#include "tests/framework/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the tasks did, in the order they did it.
class Journal {
public:
    void add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy, so a test can compare it while workers go on adding.
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// A one-way latch that tests use to hold a worker at a known point. Once open it stays open, so
// later calls of pass() return at once.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers both a gate opened before the wait began and spurious wakeups.
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Writes its run() and done() calls to a journal shared with other tasks, which shows their
// relative order. The journal is held by reference and must outlive the task.
class RecordingTask : public QX::Task {
public:
    RecordingTask(Journal& journal, std::string name, intptr_t result = 0)
        : m_journal(journal),
          m_name(std::move(name)),
          m_result(result)
    {
    }

    intptr_t run() override
    {
        m_journal.add("run " + m_name);
        {
            // A thread id is not atomic, and the test thread reads it while a worker may write it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ranOn = std::this_thread::get_id();
        }
        return m_result;
    }
    void done(intptr_t result) override
    {
        m_journal.add("done " + m_name + " " + std::to_string(result));
        // Raised after the journal entry, so a test that has seen runs() reach its target also
        // finds the matching "done" line.
        ++m_runs;
    }

    int runs() const { return m_runs; }
    std::thread::id ranOn() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ranOn;
    }

protected:
    Journal& m_journal;
    const std::string m_name;

private:
    const intptr_t m_result;
    mutable std::mutex m_mutex;
    std::thread::id m_ranOn;
    std::atomic<int> m_runs{0};
};

// Holds its worker until the gate opens.
class GateTask : public RecordingTask {
public:
    GateTask(Journal& journal, Gate& gate) : RecordingTask(journal, "gate"), m_gate(gate) {}
    intptr_t run() override
    {
        // Set before blocking, so started() tells a test that a worker is inside this task and no
        // longer at the queue.
        m_started = true;
        m_gate.pass();
        return RecordingTask::run();
    }
    bool started() const { return m_started; }

private:
    Gate& m_gate;
    std::atomic<bool> m_started{false};
};

// Posts itself again from its own done(). With times = 3, m_left goes to 2 and 1, each followed by
// a repost, then to 0, which makes three runs in all.
class RepostingTask : public RecordingTask {
public:
    RepostingTask(Journal& journal, ThreadPool& pool, int times)
        : RecordingTask(journal, "again"),
          m_pool(pool),
          m_left(times)
    {
    }
    void done(intptr_t result) override
    {
        // Recorded before the repost, since another worker could run the task again as soon as it
        // is queued.
        RecordingTask::done(result);
        if (--m_left > 0)
            m_pool.addTask(this);
    }

private:
    ThreadPool& m_pool;
    std::atomic<int> m_left;
};

// Must be created with new, as done() deletes it. The count is raised in the destructor, so it
// measures tasks actually destroyed and not merely run.
class SelfDeletingTask : public QX::Task {
public:
    explicit SelfDeletingTask(std::atomic<int>& finished) : m_finished(finished) {}
    ~SelfDeletingTask() override { ++m_finished; }
    void done(intptr_t) override { delete this; }

private:
    std::atomic<int>& m_finished;
};

// Makes sure every worker of the pool is waiting in the queue: n tasks that
// can only finish once all n run at the same time, then a pause for the
// workers to get back to the queue.
void waitUntilWorkersWait(ThreadPool& pool, int workers)
{
    // A worker that takes one of these stays in run() until all n have arrived, so no worker can
    // take two of them, and n workers are needed to get through.
    class Rendezvous : public QX::Task {
    public:
        Rendezvous(std::atomic<int>& arrived, std::atomic<int>& finished, int n)
            : m_arrived(arrived),
              m_finished(finished),
              m_n(n)
        {
        }
        intptr_t run() override
        {
            ++m_arrived;
            qxtest::waitFor([this] { return m_arrived >= m_n; });
            return 0;
        }
        void done(intptr_t) override { ++m_finished; }

    private:
        std::atomic<int>& m_arrived;
        std::atomic<int>& m_finished;
        const int m_n;
    };
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    // Owns the tasks and, like the two counters, must last until every done() has been called,
    // which is what the wait on finished is for.
    std::vector<std::unique_ptr<Rendezvous>> tasks;
    for (int i = 0; i < workers; ++i) {
        tasks.push_back(std::make_unique<Rendezvous>(arrived, finished, workers));
        pool.addTask(tasks.back().get());
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(qxtest::waitFor([&] { return finished >= workers; }));
    // finished is raised inside done(), a moment before the worker is back at the queue, and
    // nothing visible marks its arrival there.
    QX::os::sleepMs(200);
}

TEST(ThreadPoolTest, OneWorkerRunsTasksInOrderEachRunFollowedByItsDone)
{
    Journal journal;
    Gate gate;
    GateTask first(journal, gate);
    // Needs the full width of intptr_t: where that is 64 bits, a result squeezed through an int on
    // its way to done() would come out changed.
    const intptr_t big = static_cast<intptr_t>(INTPTR_MAX) - 7; // passed whole
    std::vector<std::unique_ptr<RecordingTask>> tasks;
    tasks.push_back(std::make_unique<RecordingTask>(journal, "a", 1));
    tasks.push_back(std::make_unique<RecordingTask>(journal, "b", -2));
    tasks.push_back(std::make_unique<RecordingTask>(journal, "c", big));
    tasks.push_back(std::make_unique<RecordingTask>(journal, "d", 0));

    ThreadPool pool(1);
    // Occupies the only worker, so that all four tasks are queued before any of them can run.
    pool.addTask(&first);
    for (auto& task : tasks)
        pool.addTask(task.get());
    gate.open();
    // "d" was posted last to a single worker, so its end implies that the others have ended.
    ASSERT_TRUE(qxtest::waitFor([&] { return tasks.back()->runs() == 1; }));

    const std::vector<std::string> expected = {"run gate", "done gate 0", "run a", "done a 1",
                                               "run b",    "done b -2",   "run c", "done c " + std::to_string(big),
                                               "run d",    "done d 0"};
    EXPECT_EQ(journal.entries(), expected);
}

TEST(ThreadPoolTest, TaskThatRepostsItselfRunsAfterTheTasksPostedInBetween)
{
    Journal journal;
    Gate gate;
    ThreadPool pool(1);
    GateTask first(journal, gate);
    // Each repost goes to the back of the queue: again, b, c becomes b, c, again after the first
    // run, and the last two runs follow each other because nothing else is left.
    RepostingTask again(journal, pool, 3);
    RecordingTask b(journal, "b");
    RecordingTask c(journal, "c");
    pool.addTask(&first);
    pool.addTask(&again);
    pool.addTask(&b);
    pool.addTask(&c);
    gate.open();
    ASSERT_TRUE(qxtest::waitFor([&] { return again.runs() == 3; }));

    const std::vector<std::string> expected = {"run gate",  "done gate 0",  "run again", "done again 0",
                                               "run b",     "done b 0",     "run c",     "done c 0",
                                               "run again", "done again 0", "run again", "done again 0"};
    EXPECT_EQ(journal.entries(), expected);
}

TEST(ThreadPoolTest, DoneMayDeleteItsTask)
{
    std::atomic<int> finished{0};
    {
        ThreadPool pool(4);
        for (int i = 0; i < 200; ++i)
            pool.addTask(new SelfDeletingTask(finished));
        EXPECT_TRUE(qxtest::waitFor([&] { return finished == 200; }));
    }
    // Checked again with the pool gone: a second delete of a task would have pushed the count past
    // 200.
    EXPECT_EQ(finished, 200);
}

TEST(ThreadPoolTest, ShrinkingToZeroLetsEachWaitingWorkerRunOneLastTask)
{
    Journal journal;
    RecordingTask first(journal, "first");
    RecordingTask second(journal, "second");
    RecordingTask third(journal, "third");
    {
        ThreadPool pool(2);
        // Both workers must already be waiting for a task when the count drops; that is the state
        // whose outcome is tested here.
        waitUntilWorkersWait(pool, 2);
        pool.setThreadCount(0);

        pool.addTask(&first);
        pool.addTask(&second);
        ASSERT_TRUE(qxtest::waitFor([&] { return first.runs() == 1 && second.runs() == 1; }));
        EXPECT_NE(first.ranOn(), second.ranOn()); // one by each worker

        // Both workers have ended: nobody takes this one.
        pool.addTask(&third);
        // That something does not happen cannot be waited for, so the worker gets ample time to do
        // it instead.
        QX::os::sleepMs(300);
        EXPECT_EQ(third.runs(), 0);
    }
    EXPECT_EQ(third.runs(), 0); // dropped with the pool
}

TEST(ThreadPoolTest, PoolWithoutWorkersKeepsItsTasksUntilItIsDestroyed)
{
    // A negative count acts like zero: no worker starts, and the queued task is dropped unrun.
    for (const int count : {0, -3}) {
        SCOPED_TRACE(count);
        Journal journal;
        RecordingTask task(journal, "never");
        {
            ThreadPool pool(count);
            pool.addTask(&task);
            QX::os::sleepMs(100);
        }
        EXPECT_EQ(journal.size(), 0u);
    }
}

TEST(ThreadPoolTest, DestroyingAPoolEndsItsWaitingWorkersWellWithinTheJoinLimit)
{
    auto pool = std::make_unique<ThreadPool>(4);
    waitUntilWorkersWait(*pool, 4);
    const uint64_t before = QX::os::monotonicMs();
    pool.reset();
    // A worker that had to be given up would cost the full 5000 ms join limit, so 4000 tells the
    // two cases apart and leaves room for a slow machine.
    EXPECT_LT(QX::os::monotonicMs() - before, 4000u);
}

TEST(ThreadPoolTest, WaitingWorkerRunsATaskPostedJustBeforeDestruction)
{
    Journal journal;
    // Declared outside the pool's scope, because the task may still run while the pool is being
    // destroyed.
    RecordingTask last(journal, "last");
    {
        ThreadPool pool(1);
        waitUntilWorkersWait(pool, 1);
        pool.addTask(&last);
    }
    // Whether it took the task before or after being stopped, the worker ran
    // it exactly once.
    EXPECT_EQ(last.runs(), 1);
}

TEST(ThreadPoolTest, NullTaskEndsTheWorkerThatTakesIt)
{
    Journal journal;
    RecordingTask after(journal, "after");
    // With a single worker, its end leaves nobody to take the second task, which shows as a run
    // count of 0.
    ThreadPool pool(1);
    pool.addTask(nullptr);
    pool.addTask(&after);
    QX::os::sleepMs(300);
    EXPECT_EQ(after.runs(), 0);
}

TEST(ThreadPoolTest, WorkerStuckPastTheJoinLimitOutlivesThePoolSafely)
{
    Journal journal;
    Gate gate;
    GateTask stuck(journal, gate);
    RecordingTask queued(journal, "queued");
    auto pool = std::make_unique<ThreadPool>(1);
    pool->addTask(&stuck);
    pool->addTask(&queued);
    // The worker has to be inside the task before the pool goes; otherwise the pool could stop it
    // while it is still waiting and the join limit would not be reached.
    ASSERT_TRUE(qxtest::waitFor([&] { return stuck.started(); }));

    pool.reset(); // gives up on the worker after its 5000 ms wait

    // The worker finishes its task long after its pool is gone and must end
    // without touching it (the sanitizer lanes catch any access).
    gate.open();
    ASSERT_TRUE(qxtest::waitFor([&] { return stuck.runs() == 1; }));
    // Gives the worker time to take the queued task, should it wrongly go on after its pool is
    // gone.
    QX::os::sleepMs(200);
    EXPECT_EQ(queued.runs(), 0);
}

// A task that tears down the pool it runs on, as a process exiting from
// inside a callback does with its library's engine.
class DestroyOwnPoolTask final : public QX::Task {
public:
    // Refers to the test's own pointer, so that run() can reset it and destroy the pool from
    // within.
    explicit DestroyOwnPoolTask(std::unique_ptr<ThreadPool>& pool) : m_pool(pool) {}
    std::atomic<uint64_t> destroyMs{0};
    std::atomic<bool> finished{false};

    intptr_t run() override
    {
        const uint64_t before = QX::os::monotonicMs();
        m_pool.reset();
        // Stored before done() sets finished, so a test that has seen finished reads the final
        // time.
        destroyMs = QX::os::monotonicMs() - before;
        return 0;
    }
    void done(intptr_t) override { finished = true; }

private:
    std::unique_ptr<ThreadPool>& m_pool;
};

TEST(ThreadPoolTest, PoolDestroyedOnItsOwnWorkerDoesNotWaitForThatWorker)
{
    // The second worker is there to be ended normally while the first one is running the
    // destructor.
    auto pool = std::make_unique<ThreadPool>(2);
    DestroyOwnPoolTask task(pool);
    pool->addTask(&task);
    ASSERT_TRUE(qxtest::waitFor([&] { return task.finished.load(); }));
    // Waiting for itself would take the whole 5000 ms join limit.
    EXPECT_LT(task.destroyMs.load(), 4000u);
}

// Holds run() at the gate, so a test decides when the thread may end, and counts the completed
// runs.
class ProbeThread final : public QX::Thread {
public:
    explicit ProbeThread(Gate& gate) : m_gate(gate) {}
    std::atomic<int> runs{0};

protected:
    uint32_t run() override
    {
        m_gate.pass();
        ++runs;
        return 7;
    }

private:
    Gate& m_gate;
};

TEST(ThreadTest, JoinWithoutAThreadReturnsAtOnce)
{
    Gate gate;
    ProbeThread thread(gate);
    EXPECT_FALSE(thread.isRunning());
    // Even a zero timeout reports success, since there is no thread to wait for.
    EXPECT_TRUE(thread.join(0));
}

TEST(ThreadTest, TimedJoinWaitsForTheEndOfRun)
{
    Gate gate;
    ProbeThread thread(gate);
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.isRunning());
    // A join that times out returns false and leaves the thread running, so it can be joined again
    // below.
    EXPECT_FALSE(thread.join(100)); // run() is held at the gate

    gate.open();
    EXPECT_TRUE(thread.join(20000));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs, 1);
    EXPECT_TRUE(thread.join(0)); // ended: again at once

    // The object can run a thread again.
    ASSERT_TRUE(thread.start());
    // The gate is still open from the first run, so this one passes straight through and the count
    // reaches 2.
    EXPECT_TRUE(thread.join(20000));
    EXPECT_EQ(thread.runs, 2);
}

} // namespace
