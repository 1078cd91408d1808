// The message-connection frame's dispatch in the poll loop, against real
// servers on 127.0.0.1: every message a receive step brought is dispatched
// one after the other in one transaction of the receive queue, and a connect
// that begins meanwhile still empties the queue before anything of the old
// connection reaches the new one.
#include "LogCapture.h"
#include "OwnedConnection.h"
#include "TestServer.h"
#include "WaitFor.h"
#include "framework/base/MessageConnection.h"
#include "framework/base/NetEngine.h"
#include "framework/base/ResumableList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qxtest::Bytes;
using qxtest::ByteVector;
using qxtest::TestServer;
using qxtest::waitFor;

constexpr int32_t kValue = 1; // header, then one int32
constexpr int32_t kText = 2;  // header, then one string
constexpr int32_t kList = 3;  // header, then a list of int32 (version, count, elements)

const std::string kQueueFull = // 解码失败，但是队列已满，说明编码数据大于队列大小，请检查编码函数是否有问题
    "\xbd\xe2\xc2\xeb\xca\xa7\xb0\xdc\xa3\xac\xb5\xab\xca\xc7\xb6\xd3\xc1\xd0\xd2\xd1\xc2\xfa\xa3\xac"
    "\xcb\xb5\xc3\xf7\xb1\xe0\xc2\xeb\xca\xfd\xbe\xdd\xb4\xf3\xd3\xda\xb6\xd3\xc1\xd0\xb4\xf3\xd0\xa1"
    "\xa3\xac\xc7\xeb\xbc\xec\xb2\xe9\xb1\xe0\xc2\xeb\xba\xaf\xca\xfd\xca\xc7\xb7\xf1\xd3\xd0\xce\xca"
    "\xcc\xe2";

ByteVector values(int32_t first, int32_t count)
{
    Bytes b;
    for (int32_t v = first; v < first + count; ++v)
        b.i32(1).i32(kValue).i32(v);
    return b;
}

// Records every value message with the connection it was dispatched for,
// and runs a test's hook on the poll thread right after a chosen value.
class Recorder : public MessageConnection<Recorder> {
public:
    Recorder()
    {
        bind(kValue, &Recorder::decodeValue);
        bind(kText, &Recorder::decodeText);
        bind(kList, &Recorder::decodeList);
    }

    void onDisconnected() override { ++m_disconnects; }

    struct Seen {
        int32_t value;
        uint64_t epoch;
    };
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }
    std::vector<int32_t> values() const
    {
        std::vector<int32_t> out;
        for (const Seen& s : seen())
            out.push_back(s.value);
        return out;
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen.size();
    }
    int disconnects() const { return m_disconnects; }
    std::vector<std::vector<int32_t>> lists() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lists;
    }
    int elementDecodes() const { return m_elementDecodes; }
    void after(int32_t value, std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hookValue = value;
        m_hook = std::move(hook);
    }

private:
    bool decodeValue(Coder& coder, int32_t)
    {
        int32_t v = 0;
        coder.decode(v);
        if (!coder.isValid())
            return false;
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.push_back(Seen{v, servedEpoch()});
            if (m_hook && v == m_hookValue)
                hook.swap(m_hook);
        }
        if (hook)
            hook();
        return true;
    }
    bool decodeText(Coder& coder, int32_t)
    {
        std::string text;
        coder.decode(text);
        return coder.isValid();
    }
    bool decodeList(Coder& coder, int32_t)
    {
        std::vector<int32_t>& items = m_list.begin(coder);
        m_list.decode(coder, [&](Coder& c, int32_t& item) {
            c.decode(item);
            if (c.isValid())
                ++m_elementDecodes; // whole ones: each attempt ends at one cut short
        });
        if (!coder.isValid()) {
            m_list.suspend();
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lists.push_back(items);
        }
        m_list.finish();
        return true;
    }

    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    int32_t m_hookValue = 0;
    std::function<void()> m_hook;
    std::atomic<int> m_disconnects{0};
    ResumableList<int32_t> m_list; // the poll thread's
    std::vector<std::vector<int32_t>> m_lists;
    std::atomic<int> m_elementDecodes{0};
};

using OwnedRecorder = qxtest::OwnedConnection<Recorder>;

class MessageConnectionTest : public testing::Test {
protected:
    LogCapture m_log{"MessageConnectionTest"};
    TestServer m_first;
    TestServer m_second;
    NetEngine m_engine{1, nullptr};
    OwnedRecorder m_recorder;

    // As a module connects: the socket, then the registration.
    bool connectTo(const TestServer& server)
    {
        if (!m_recorder->socket()->connect("127.0.0.1", server.port()))
            return false;
        m_engine.addClient(m_recorder.get());
        return true;
    }
};

TEST_F(MessageConnectionTest, MessagesCutAtEveryPlaceAcrossReceiveStepsAreDispatchedOnceEachInOrder)
{
    ASSERT_TRUE(connectTo(m_first));
    ASSERT_TRUE(m_first.waitForClients(1));
    const int32_t kMessages = 120;
    const ByteVector stream = values(0, kMessages);
    const size_t kMessageBytes = stream.size() / kMessages;
    // Pieces of 1 to 25 bytes, each sent once the ones before it were
    // dispatched as far as they went: every message but a few is cut
    // somewhere, at the header or in its value, and waits for its rest.
    size_t at = 0;
    for (size_t piece = 1; at < stream.size(); piece = piece % 25 + 1) {
        const size_t end = std::min(stream.size(), at + piece);
        m_first.send(0, ByteVector(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                   stream.begin() + static_cast<std::ptrdiff_t>(end)));
        at = end;
        ASSERT_TRUE(waitFor([&] { return m_recorder->count() == at / kMessageBytes; })) << "after byte " << at;
    }
    std::vector<int32_t> expected;
    for (int32_t v = 0; v < kMessages; ++v)
        expected.push_back(v);
    EXPECT_EQ(m_recorder->values(), expected);
}

// A list reply behind other messages of the same receive step, and then in
// pieces: each attempt goes on where the one before stopped, so every
// element is decoded once, and the list reaches its handler once, whole.
TEST_F(MessageConnectionTest, AListCutAcrossStepsBehindOtherMessagesResumesWhereItStopped)
{
    ASSERT_TRUE(connectTo(m_first));
    ASSERT_TRUE(m_first.waitForClients(1));
    constexpr int32_t kElements = 300;
    Bytes list;
    list.i32(1).i32(kList).i32(0).i32(kElements);
    for (int32_t i = 0; i < kElements; ++i)
        list.i32(i * 3);
    const ByteVector bytes = Bytes().append(values(0, 3)).append(list).append(values(3, 1));
    // The three values and the list's first part come in one step; then the
    // rest in pieces, each sent once the one before it was taken in.
    size_t at = 3 * 12 + 100;
    m_first.send(0, ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)));
    ASSERT_TRUE(waitFor([&] { return m_recorder->count() == 3 && m_recorder->elementDecodes() > 0; }));
    int lastDecodes = m_recorder->elementDecodes();
    for (size_t piece = 97; at < bytes.size(); piece += 13) {
        const size_t end = std::min(bytes.size(), at + piece);
        m_first.send(0, ByteVector(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(end)));
        at = end;
        ASSERT_TRUE(
            waitFor([&] { return m_recorder->elementDecodes() > lastDecodes || !m_recorder->lists().empty(); }));
        lastDecodes = m_recorder->elementDecodes();
    }
    ASSERT_TRUE(waitFor([&] { return m_recorder->count() == 4; }));
    EXPECT_EQ(m_recorder->values(), (std::vector<int32_t>{0, 1, 2, 3}));
    ASSERT_EQ(m_recorder->lists().size(), 1u);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < kElements; ++i)
        expected.push_back(i * 3);
    EXPECT_EQ(m_recorder->lists()[0], expected);
    EXPECT_EQ(m_recorder->elementDecodes(), kElements);
}

// The poll thread sits in the callback of one message, with the rest of
// the step's messages behind it, while a connect runs on another thread (or
// on the poll thread itself, from the callback). Nothing behind that message
// belongs to the new connection, so none of it is dispatched.
TEST_F(MessageConnectionTest, AConnectWhileAStepIsDispatchedDropsTheRestOfTheOldConnection)
{
    for (const bool fromTheCallback : {false, true}) {
        SCOPED_TRACE(fromTheCallback ? "connect in the callback" : "connect on another thread");
        TestServer first;
        TestServer second;
        OwnedRecorder recorder;
        auto connect = [&](const TestServer& server) {
            const bool connected = recorder->socket()->connect("127.0.0.1", server.port());
            if (connected)
                m_engine.addClient(recorder.get());
            return connected;
        };
        ASSERT_TRUE(connect(first));
        ASSERT_TRUE(first.waitForClients(1));
        const uint64_t oldEpoch = recorder->socket()->epoch();

        std::atomic<bool> inCallback{false};
        std::atomic<bool> release{false};
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag = true; } // a failed assertion never leaves the poll thread parked
        } releaseAnyway{release};
        std::atomic<bool> connectedInCallback{false};
        std::atomic<bool> hookDone{false};
        recorder->after(10, [&] {
            if (fromTheCallback) {
                connectedInCallback = connect(second);
            } else {
                inCallback = true;
                waitFor([&] { return release.load(); });
            }
            hookDone = true;
        });
        first.send(0, values(0, 200)); // 2400 bytes: one receive step
        if (!fromTheCallback) {
            ASSERT_TRUE(waitFor([&] { return inCallback.load(); }));
            EXPECT_TRUE(connect(second));
            release = true;
        }
        ASSERT_TRUE(second.waitForClients(1));
        ASSERT_TRUE(waitFor([&] { return hookDone.load(); }));
        EXPECT_TRUE(!fromTheCallback || connectedInCallback);
        second.send(0, values(1000, 5));
        ASSERT_TRUE(waitFor([&] { return recorder->count() >= 16; }));
        QX::os::sleepMs(20);

        const std::vector<Recorder::Seen> seen = recorder->seen();
        ASSERT_EQ(seen.size(), 16u);
        for (size_t i = 0; i < seen.size(); ++i) {
            const bool old = i <= 10;
            EXPECT_EQ(seen[i].value, old ? static_cast<int32_t>(i) : static_cast<int32_t>(1000 + i - 11));
            EXPECT_EQ(seen[i].epoch == oldEpoch, old) << "value " << seen[i].value;
        }
    }
}

TEST_F(MessageConnectionTest, AMessageThatCannotFitTheQueueBehindWholeOnesLogsOnceAndCloses)
{
    ASSERT_TRUE(connectTo(m_first));
    ASSERT_TRUE(m_first.waitForClients(1));
    m_first.send(0, Bytes().append(values(0, 3)).i32(1).i32(kText).str(std::string(60000, 'x')));

    ASSERT_TRUE(waitFor([&] { return m_recorder->disconnects() == 1; }));
    EXPECT_FALSE(m_recorder->socket()->isValid());
    EXPECT_EQ(m_recorder->values(), (std::vector<int32_t>{0, 1, 2}));
    const std::string log = m_log.contents();
    size_t lines = 0;
    for (size_t found = log.find(kQueueFull); found != std::string::npos; found = log.find(kQueueFull, found + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

} // namespace
