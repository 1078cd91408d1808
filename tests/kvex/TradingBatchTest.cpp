// The batch tasks through a client of the test's own, derived from KVEXImp,
// against a server that parses the batch messages: the batches on the wire,
// in order and with their exact bytes, batches too large for any send queue,
// batches retried until they fit, and tasks that end.
#include "framework/base/RingQueue.h"
#include "kvex/KVEXWrapper.h"
#include "kvex/batch/BatchTask.h"
#include "kvex/batch/KVEXImp.h"
#include "sim/ByteReader.h"
#include "sim/SimServer.h"
#include "sim/TradingCodec.h"
#include "tests/framework/TestFiles.h"
#include "tests/kvex/TradingChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace kvextest;

namespace {

constexpr int32_t kPlaceBatch = 50;
constexpr int32_t kCancelBatch = 51;
constexpr int32_t kRequest7 = 7;
constexpr size_t kQueueBytes = 49151;

// KVEXImp implements only part of EClient; the rest, and a way to open the
// connection without polling it, are the test's.
class BatchClient : public KVEXImp {
public:
    explicit BatchClient(kvex::EWrapper* wrapper) : KVEXImp(wrapper) {}

    bool connect(const char* host, int port) override
    {
        QX::MutexLock lock(connectMutex());
        return connectSocket(host, port);
    }
    // Connected, but no worker sends what is queued until startPolling.
    bool connectUnpolled(uint16_t port) { return socket()->connect("127.0.0.1", port); }
    void startPolling() { engine().addClient(this); }

    void reserved3() override {}
    void reserved4() override {}
    void reserved5() override {}
    void reserved6() override {}
    void reserved7() override {}
    void reserved8() override {}
    void reserved9() override {}
    void reserved10() override {}
    void reserved11() override {}
    void reserved12() override {}
    void reserved14() override {}
    void reserved16() override {}
};

// A batch task that tells when it ran and when it was deleted.
template <class Task>
class WatchedTask : public Task {
public:
    WatchedTask(std::atomic<int>& runs, std::atomic<int>& ended) : m_runs(runs), m_ended(ended) {}
    ~WatchedTask() override { ++m_ended; }
    intptr_t run() override
    {
        ++m_runs;
        return Task::run();
    }

private:
    std::atomic<int>& m_runs;
    std::atomic<int>& m_ended;
};

// Parses what the client sends: batch messages and request 7.
class BatchServer : public sim::SimServer {
public:
    struct Message {
        int32_t code = 0;
        std::vector<int32_t> ids; // every element's longField0, or request 7's value
        std::string bytes;
    };

    BatchServer() : sim::SimServer(Options{0, false}) {}
    ~BatchServer() override { stop(); }
    const char* name() const override { return "batch"; }

    std::vector<Message> messages() const
    {
        return locked([&] { return m_messages; });
    }
    size_t elements(int32_t code) const
    {
        size_t n = 0;
        for (const Message& m : messages())
            if (m.code == code)
                n += m.ids.size();
        return n;
    }
    bool waitForElements(int32_t code, size_t n) const
    {
        return waitFor([&] { return elements(code) >= n; });
    }

protected:
    bool takeMessages(std::string& pending, int) override
    {
        for (;;) {
            sim::ByteReader r(pending.data(), pending.size());
            Message m;
            r.i32();
            m.code = r.i32();
            if (m.code == kRequest7) {
                m.ids.push_back(r.i32());
            } else if (m.code == kPlaceBatch || m.code == kCancelBatch) {
                r.i32();
                const int32_t count = r.i32();
                for (int32_t i = 0; i < count && r.ok(); ++i) {
                    r.i32();
                    m.ids.push_back(r.i32());
                    if (m.code == kPlaceBatch) {
                        sim::readContract(r);
                        sim::readOrder(r);
                    } else {
                        r.i32();
                    }
                }
            } else if (r.ok()) {
                return false; // the stream cannot be followed
            }
            if (!r.ok())
                return true; // wait for the rest
            m.bytes = pending.substr(0, r.consumed());
            pending.erase(0, r.consumed());
            update([&] { m_messages.push_back(std::move(m)); });
        }
    }

private:
    std::vector<Message> m_messages; // guarded by the server's lock
};

// Orders numbered from 0; wide ones fill every text field without a NUL.
std::vector<OrderCombination> orders(int count, bool wide)
{
    std::vector<OrderCombination> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        OrderCombination& o = list[static_cast<size_t>(i)];
        o.longField0 = i;
        const std::string n = std::to_string(i);
        o.contract = wide ? makeContract(i, "SYMBOLSYMBOLSYMB", "FUTFUTFUTFUTFUTF", "EXCHANGEEXCHANGE",
                                         "CURRENCYCURRENCY", "LOCALSYMBOLLOCALSYMBOLLOCALSYMBO")
                          : makeContract(i, "s" + n, "FUT", "SHFE");
        o.order = makeOrder(i);
        if (wide) {
            qxtest::setText(o.order.textField0, "TEXTFIELD0");
            qxtest::setText(o.order.textField1, "TEXTFIELD1");
        }
    }
    return list;
}

std::vector<CancelOrderData> cancels(int count)
{
    std::vector<CancelOrderData> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        list[static_cast<size_t>(i)].longField0 = i;
        list[static_cast<size_t>(i)].longField1 = 1000 + i;
    }
    return list;
}

// The wire forms, written by hand.
WireBytes orderWire(const Order& o)
{
    WireBytes w;
    w.i32(1).i32(o.longField0).i32(o.longField1).text(fieldText(o.textField0)).i32(o.longField2);
    w.text(fieldText(o.textField1)).f64(o.doubleField0).f64(o.doubleField1).i32(o.intField0);
    return w.i32(o.tradeType).i32(o.quotationType).i32(o.accountType);
}

std::string batchBytes(const std::vector<OrderCombination>& list, size_t from, size_t count)
{
    WireBytes w;
    w.i32(1).i32(kPlaceBatch).i32(0).i32(static_cast<int32_t>(count));
    for (size_t i = from; i < from + count; ++i)
        w.i32(0).i32(list[i].longField0).append(contractWire(list[i].contract)).append(orderWire(list[i].order));
    return std::string(w.bytes().begin(), w.bytes().end());
}

std::string batchBytes(const std::vector<CancelOrderData>& list, size_t from, size_t count)
{
    WireBytes w;
    w.i32(1).i32(kCancelBatch).i32(0).i32(static_cast<int32_t>(count));
    for (size_t i = from; i < from + count; ++i)
        w.i32(0).i32(list[i].longField0).i32(list[i].longField1);
    return std::string(w.bytes().begin(), w.bytes().end());
}

std::string sizesOf(const std::vector<BatchServer::Message>& messages)
{
    std::string sizes;
    for (const BatchServer::Message& m : messages)
        sizes += std::to_string(m.ids.size()) + " ";
    return sizes;
}

// A client connected to its own server, with the references the test holds.
class BatchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_wrapper->addRef();
        m_client = new BatchClient(m_wrapper);
        m_client->addRef();
    }
    void TearDown() override
    {
        // Once the engine let go, every task that ended has given its
        // reference back (the base does so after the watcher counted).
        m_client->leaveEngine();
        EXPECT_TRUE(waitFor([&] { return m_client->refCount() == 1; })) << m_client->refCount();
        m_client->release();
        m_wrapper->release();
    }

    // Runs a task over list and waits until it has deleted itself.
    template <class Task, class Element>
    void runToTheEnd(const std::vector<Element>& list, std::atomic<int>& runs)
    {
        std::atomic<int> ended{0};
        (new WatchedTask<Task>(runs, ended))->start(m_client, list);
        ASSERT_TRUE(waitFor([&] { return ended.load() == 1; }));
    }

    BatchServer m_server;
    KVEXWrapper* const m_wrapper = new KVEXWrapper; // detached: no handle, no callbacks
    BatchClient* m_client = nullptr;
};

} // namespace

TEST_F(BatchFixture, ListsAreSentInBatchesOfThreeHundredInListOrder)
{
    ASSERT_TRUE(m_client->connect("127.0.0.1", m_server.port()));
    struct Case {
        const char* name;
        int count;
        bool wide;
        std::vector<size_t> batches;
    };
    // 300 wide orders make a message larger than any send queue: each such
    // batch goes as two messages of 150.
    const Case cases[] = {
        {"650 orders", 650, false, {300, 300, 50}},
        {"300 orders", 300, false, {300}},
        {"301 orders", 301, false, {300, 1}},
        {"no orders", 0, false, {}},
        {"650 wide orders", 650, true, {150, 150, 150, 150, 50}},
        {"301 wide orders", 301, true, {150, 150, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_server.messages().size();
        const size_t elementsBefore = m_server.elements(kPlaceBatch);
        const std::vector<OrderCombination> list = orders(c.count, c.wide);
        std::atomic<int> runs{0};
        runToTheEnd<BachOrderTask>(list, runs);
        if (c.count == 0) {
            EXPECT_EQ(runs.load(), 1); // ended at its first done
        }
        ASSERT_TRUE(m_server.waitForElements(kPlaceBatch, elementsBefore + list.size()));
        pause(50);
        const std::vector<BatchServer::Message> all = m_server.messages();
        const std::vector<BatchServer::Message> got(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        ASSERT_EQ(got.size(), c.batches.size()) << sizesOf(got);
        size_t from = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            EXPECT_EQ(got[i].code, kPlaceBatch);
            EXPECT_LE(got[i].bytes.size(), kQueueBytes);
            EXPECT_EQ(got[i].bytes, batchBytes(list, from, c.batches[i]));
            from += c.batches[i];
        }
        EXPECT_EQ(from, list.size());
    }
}

TEST_F(BatchFixture, ABatchTooLargeForAnyQueueKeepsItsBoundariesWhileItsPiecesWaitForRoom)
{
    // Nothing drains the queue at first: the first piece of 150 fits, the
    // second waits; the rest of that batch must go before the next batch.
    ASSERT_TRUE(m_client->connectUnpolled(m_server.port()));
    const std::vector<OrderCombination> list = orders(650, true);
    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    (new WatchedTask<BachOrderTask>(runs, ended))->start(m_client, list);
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 3; }));
    m_client->startPolling();
    ASSERT_TRUE(waitFor([&] { return ended.load() == 1; }));
    ASSERT_TRUE(m_server.waitForElements(kPlaceBatch, 650));
    const std::vector<BatchServer::Message> got = m_server.messages();
    const size_t sizes[] = {150, 150, 150, 150, 50};
    ASSERT_EQ(got.size(), std::size(sizes)) << sizesOf(got);
    size_t from = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        EXPECT_EQ(got[i].bytes, batchBytes(list, from, sizes[i]));
        from += sizes[i];
    }
}

TEST_F(BatchFixture, CancelListsAreSentInBatchesOfThreeHundredInListOrder)
{
    ASSERT_TRUE(m_client->connect("127.0.0.1", m_server.port()));
    const std::vector<CancelOrderData> list = cancels(650);
    std::atomic<int> runs{0};
    runToTheEnd<BachCancelOrderTask>(list, runs);
    ASSERT_TRUE(m_server.waitForElements(kCancelBatch, 650));
    const std::vector<BatchServer::Message> got = m_server.messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, batchBytes(list, 0, 300));
    EXPECT_EQ(got[1].bytes, batchBytes(list, 300, 300));
    EXPECT_EQ(got[2].bytes, batchBytes(list, 600, 50));

    std::atomic<int> emptyRuns{0};
    runToTheEnd<BachCancelOrderTask>(std::vector<CancelOrderData>(), emptyRuns);
    EXPECT_EQ(emptyRuns.load(), 1);
    pause(50);
    EXPECT_EQ(m_server.messages().size(), 3u);
}

TEST_F(BatchFixture, ABatchThatDoesNotFitYetIsTriedAgainUntilItDoes)
{
    // Nothing sends from the queue yet: fill it to the last byte it can take.
    ASSERT_TRUE(m_client->connectUnpolled(m_server.port()));
    int filler = 0;
    while (m_client->request7(filler))
        ++filler;
    ASSERT_LT(m_client->socket()->sendQueue()->freeBytes(), 12);
    const std::vector<OrderCombination> list = orders(10, false);
    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    (new WatchedTask<BachOrderTask>(runs, ended))->start(m_client, list);
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 3; }));
    EXPECT_EQ(ended.load(), 0);
    EXPECT_TRUE(m_server.received().empty());

    m_client->startPolling();
    ASSERT_TRUE(waitFor([&] { return ended.load() == 1; }));
    ASSERT_TRUE(m_server.waitForElements(kPlaceBatch, 10));
    const std::vector<BatchServer::Message> got = m_server.messages();
    ASSERT_EQ(got.size(), static_cast<size_t>(filler) + 1);
    for (int i = 0; i < filler; ++i)
        ASSERT_EQ(got[static_cast<size_t>(i)].ids, (std::vector<int32_t>{i}));
    EXPECT_EQ(got.back().bytes, batchBytes(list, 0, 10));
}

TEST_F(BatchFixture, AClosedConnectionEndsTheTaskAndDropsWhatIsLeft)
{
    ASSERT_TRUE(m_client->connectUnpolled(m_server.port()));
    while (m_client->request7(0)) {
    }
    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    (new WatchedTask<BachCancelOrderTask>(runs, ended))->start(m_client, cancels(20));
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 2; }));
    m_client->socket()->close();
    ASSERT_TRUE(waitFor([&] { return ended.load() == 1; }));
    pause(50);
    EXPECT_TRUE(m_server.received().empty());
}
