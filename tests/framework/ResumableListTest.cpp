// Resumable list decoding: a list reply that arrives a few bytes at a time
// is decoded once per element, not once per element per arrival, and still
// reaches its event once, whole, in order.
#include "TestServer.h"
#include "framework/base/Coder.h"
#include "framework/base/ResumableList.h"
#include "framework/base/RingQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using qxtest::Bytes;
using qxtest::ByteVector;

constexpr int kQueueBytes = 49152;
constexpr int32_t kListMessage = 6;

struct Item {
    int32_t id = 0;
    std::string name;
    double value = 0;
};

// header, tickerId, list (version, count, items), sendFlag
ByteVector listMessage(int32_t tickerId, int32_t count, int32_t sendFlag, int32_t claimedCount = -1)
{
    Bytes b;
    b.i32(1).i32(kListMessage).i32(tickerId).i32(0).i32(claimedCount < 0 ? count : claimedCount);
    for (int32_t i = 0; i < count; ++i) {
        const double value = i + 0.5;
        b.i32(i).str("item" + std::to_string(i)).raw(&value, sizeof value);
    }
    return b.i32(sendFlag);
}

// A dispatcher of the one message, as a connection's onReceive would be.
class ListReceiver {
public:
    explicit ListReceiver(RingQueue& queue) : m_queue(queue) {}

    // One call of the decode loop: true when a whole message was consumed.
    bool receive()
    {
        Coder coder(&m_queue);
        RingQueueTransaction t(m_queue);
        int32_t version = -1;
        int32_t code = -1;
        int32_t tickerId = 0;
        int32_t sendFlag = 0;
        coder.decode(version);
        coder.decode(code);
        coder.decode(tickerId);
        const std::vector<Item>& items = m_list.begin(coder);
        m_list.decode(coder, [this](Coder& c, Item& item) {
            ++elementDecodes;
            c.decode(item.id);
            c.decode(item.name);
            c.decode(item.value);
        });
        coder.decode(sendFlag);
        if (coder.isValid()) {
            events.push_back(items);
            lastTicker = tickerId;
            lastFlag = sendFlag;
            m_list.finish();
        } else {
            m_list.suspend();
        }
        t.commitIf(coder.isValid());
        return coder.isValid();
    }

    std::vector<std::vector<Item>> events;
    int32_t lastTicker = 0;
    int32_t lastFlag = 0;
    int elementDecodes = 0;

private:
    RingQueue& m_queue;
    ResumableList<Item> m_list;
};

void feed(RingQueue& q, const uint8_t* bytes, size_t n)
{
    RingQueueTransaction t(q);
    t.commitIf(q.write(bytes, static_cast<int>(n)));
}

void expectItems(const std::vector<Item>& items, int32_t count)
{
    ASSERT_EQ(items.size(), static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(items[static_cast<size_t>(i)].id, i);
        EXPECT_EQ(items[static_cast<size_t>(i)].name, "item" + std::to_string(i));
        EXPECT_EQ(items[static_cast<size_t>(i)].value, i + 0.5);
    }
}

TEST(ResumableList, ListCutAtEveryByteIsDecodedOncePerElementAndDeliveredWhole)
{
    constexpr int32_t kItems = 120;
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1448}}) {
        SCOPED_TRACE(piece);
        RingQueue q(kQueueBytes);
        ListReceiver receiver(q);
        const ByteVector message = listMessage(42, kItems, 3);
        int attempts = 0;
        for (size_t at = 0; at < message.size(); at += piece) {
            feed(q, message.data() + at, std::min(piece, message.size() - at));
            while (receiver.receive()) {
            }
            ++attempts;
        }
        ASSERT_EQ(receiver.events.size(), 1u);
        expectItems(receiver.events[0], kItems);
        EXPECT_EQ(receiver.lastTicker, 42);
        EXPECT_EQ(receiver.lastFlag, 3);
        EXPECT_EQ(q.usedBytes(), 0);
        // Each whole element once, plus at most one cut-short element per
        // attempt: without resuming this grows with elements times attempts.
        EXPECT_LE(receiver.elementDecodes, kItems + attempts);
    }
}

TEST(ResumableList, AnotherMessageOrANewStreamStartsAfresh)
{
    RingQueue q(kQueueBytes);
    ListReceiver receiver(q);
    const ByteVector first = listMessage(1, 10, 0);
    feed(q, first.data(), first.size() / 2);
    EXPECT_FALSE(receiver.receive());

    // The connection was replaced: its half message is gone with the queue.
    {
        RingQueueTransaction t(q);
        q.reset();
        t.commitIf(true);
    }
    const ByteVector second = listMessage(2, 4, 0);
    const ByteVector third = listMessage(3, 6, 1);
    ByteVector both = second;
    both.insert(both.end(), third.begin(), third.end());
    feed(q, both.data(), both.size());
    EXPECT_TRUE(receiver.receive());
    EXPECT_TRUE(receiver.receive());
    EXPECT_FALSE(receiver.receive());
    ASSERT_EQ(receiver.events.size(), 2u);
    expectItems(receiver.events[0], 4);
    expectItems(receiver.events[1], 6);
}

TEST(ResumableList, ALyingCountReservesNoMoreThanTheBytesPresentCanHold)
{
    RingQueue q(kQueueBytes);
    std::vector<int32_t> values;
    const ByteVector message = Bytes().i32(0).i32(1000000000).i32(5).i32(6);
    feed(q, message.data(), message.size());
    Coder coder(&q);
    RingQueueTransaction t(q);
    EXPECT_FALSE(decodeList(coder, values, [](Coder& c, int32_t& v) { c.decode(v); }));
    EXPECT_LE(values.capacity(), 16u) << "a count from the wire sized the allocation";
}

} // namespace
