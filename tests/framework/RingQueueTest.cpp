#include "framework/base/RingQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCapacity = 49152;
constexpr int kUsable = kCapacity - 1;

using Bytes = std::vector<char>;

// Bytes 0, 1, 2, ... (mod 251, so a shifted copy never matches by accident).
Bytes pattern(int n, int start = 0)
{
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = static_cast<char>((start + i) % 251);
    return b;
}

bool writeCommitted(RingQueue& q, const Bytes& b)
{
    RingQueueTransaction tx(q);
    const bool ok = q.write(b.data(), static_cast<int>(b.size()));
    tx.commitIf(ok);
    return ok;
}

bool readCommitted(RingQueue& q, Bytes& out, int n)
{
    out.assign(static_cast<size_t>(n > 0 ? n : 1), '\x55');
    RingQueueTransaction tx(q);
    const bool ok = q.read(out.data(), n);
    tx.commitIf(ok);
    if (ok)
        out.resize(static_cast<size_t>(n));
    return ok;
}

Bytes readAll(RingQueue& q)
{
    Bytes out;
    readCommitted(q, out, q.usedBytes());
    return out;
}

TEST(RingQueue, NewQueueCounts)
{
    RingQueue q(kCapacity);
    EXPECT_EQ(q.usedBytes(), 0);
    EXPECT_EQ(q.freeBytes(), kUsable);
    EXPECT_EQ(q.maxBytes(), kUsable);
}

TEST(RingQueue, FillsToOneByteShortOfCapacity)
{
    struct Case {
        int len;
        bool commit;
        bool stored;
        int usedAfter;
    };
    const Case cases[] = {
        {kUsable, true, true, kUsable},
        {kUsable, false, true, 0},   // stored, then rolled back
        {kCapacity, true, false, 0}, // never stored in part
        {kUsable + 100, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "len=" << c.len << " commit=" << c.commit);
        RingQueue q(kCapacity);
        const Bytes b = pattern(c.len);
        {
            RingQueueTransaction tx(q);
            EXPECT_EQ(q.write(b.data(), c.len), c.stored);
            tx.commitIf(c.commit);
        }
        EXPECT_EQ(q.usedBytes(), c.usedAfter);
        EXPECT_EQ(q.freeBytes(), kUsable - c.usedAfter);
    }
}

TEST(RingQueue, FullQueueRefusesOneMoreByteAndKeepsItsContents)
{
    RingQueue q(kCapacity);
    const Bytes b = pattern(kUsable);
    ASSERT_TRUE(writeCommitted(q, b));
    EXPECT_FALSE(writeCommitted(q, Bytes{'x'}));
    EXPECT_EQ(readAll(q), b);
}

TEST(RingQueue, WritesAndReadsWrapAroundTheEnd)
{
    RingQueue q(kCapacity);
    Bytes out;
    // Move both positions 100 bytes in, then write exactly up to the end of
    // the buffer: the write position wraps to the start.
    ASSERT_TRUE(writeCommitted(q, pattern(100)));
    ASSERT_TRUE(readCommitted(q, out, 100));
    const Bytes toEnd = pattern(kCapacity - 100, 7);
    ASSERT_TRUE(writeCommitted(q, toEnd));
    EXPECT_EQ(q.usedBytes(), kCapacity - 100);
    EXPECT_EQ(q.freeBytes(), 99);

    // The remaining 99 bytes go to the start of the buffer, ahead of the
    // read position.
    const Bytes head = pattern(99, 3);
    ASSERT_TRUE(writeCommitted(q, head));
    EXPECT_EQ(q.freeBytes(), 0);

    Bytes expected = toEnd;
    expected.insert(expected.end(), head.begin(), head.end());
    EXPECT_EQ(readAll(q), expected);
    EXPECT_EQ(q.usedBytes(), 0);
}

TEST(RingQueue, OneWriteCrossingTheEndComesBackInOrder)
{
    RingQueue q(kCapacity);
    Bytes out;
    ASSERT_TRUE(writeCommitted(q, pattern(kCapacity - 10)));
    ASSERT_TRUE(readCommitted(q, out, kCapacity - 10));
    const Bytes crossing = pattern(kUsable, 11); // 10 before the end, the rest after
    ASSERT_TRUE(writeCommitted(q, crossing));
    EXPECT_EQ(readAll(q), crossing);
}

TEST(RingQueue, RollbackAcrossTheEndRestoresBothPositions)
{
    RingQueue q(kCapacity);
    Bytes out;
    ASSERT_TRUE(writeCommitted(q, pattern(kCapacity - 20)));
    ASSERT_TRUE(readCommitted(q, out, kCapacity - 30)); // 10 bytes stay, near the end
    {
        RingQueueTransaction tx(q);
        Bytes part(10);
        ASSERT_TRUE(q.read(part.data(), 10));
        const Bytes more = pattern(500, 1);
        ASSERT_TRUE(q.write(more.data(), 500)); // crosses the end
        ASSERT_TRUE(q.write(more.data(), 500));
        EXPECT_EQ(q.usedBytes(), 1000);
    } // rolled back
    EXPECT_EQ(q.usedBytes(), 10);
    EXPECT_EQ(readAll(q), pattern(10, kCapacity - 30));
}

// A transaction that reads and then writes must not write over the bytes it
// read: a rollback hands them out again.
TEST(RingQueue, MixedTransactionRollsBackIntact)
{
    RingQueue q(16);
    const Bytes stored = pattern(15, 40);
    ASSERT_TRUE(writeCommitted(q, stored));
    {
        RingQueueTransaction tx(q);
        Bytes out(10);
        ASSERT_TRUE(q.read(out.data(), 10));
        EXPECT_EQ(q.freeBytes(), 10);
        EXPECT_FALSE(q.write("0123456789", 10)); // room only after a commit
    }
    EXPECT_EQ(readAll(q), stored);

    ASSERT_TRUE(writeCommitted(q, stored));
    Bytes out;
    ASSERT_TRUE(readCommitted(q, out, 10));
    EXPECT_TRUE(writeCommitted(q, Bytes(10, 'w'))); // committed reads free the room
}

TEST(RingQueue, ReadingMoreThanStoredTakesNothing)
{
    RingQueue q(kCapacity);
    const Bytes b = pattern(5);
    ASSERT_TRUE(writeCommitted(q, b));
    Bytes out;
    EXPECT_FALSE(readCommitted(q, out, 6));
    EXPECT_EQ(q.usedBytes(), 5);
    EXPECT_EQ(readAll(q), b);
}

TEST(RingQueue, EmptyReadStoresOneZeroByte)
{
    for (const int stored : {0, 3}) {
        SCOPED_TRACE(stored);
        RingQueue q(kCapacity);
        ASSERT_TRUE(writeCommitted(q, pattern(stored, 1)));
        char out[2] = {'a', 'b'};
        {
            RingQueueTransaction tx(q);
            EXPECT_TRUE(q.read(out, 0));
            tx.commitIf(true);
        }
        EXPECT_EQ(out[0], '\0');
        EXPECT_EQ(out[1], 'b');
        EXPECT_EQ(q.usedBytes(), stored);
    }
}

TEST(RingQueue, NegativeReadCopiesNothing)
{
    RingQueue q(kCapacity);
    ASSERT_TRUE(writeCommitted(q, pattern(8, 1)));
    char out[4] = {'a', 'b', 'c', 'd'};
    {
        RingQueueTransaction tx(q);
        EXPECT_FALSE(q.read(out, -1));
        tx.commitIf(true);
    }
    EXPECT_EQ(std::string(out, 4), "abcd");
    EXPECT_EQ(q.usedBytes(), 8);
}

TEST(RingQueue, EmptyOrNegativeWriteChangesNothing)
{
    RingQueue q(kCapacity);
    RingQueueTransaction tx(q);
    const char byte = 'x';
    EXPECT_TRUE(q.write(&byte, 0));
    EXPECT_TRUE(q.write(&byte, -4));
    EXPECT_EQ(q.usedBytes(), 0);
}

TEST(RingQueue, RollbackUndoesWritesAndReads)
{
    RingQueue q(kCapacity);
    ASSERT_TRUE(writeCommitted(q, pattern(20)));
    {
        RingQueueTransaction tx(q);
        const Bytes b = pattern(6);
        ASSERT_TRUE(q.write(b.data(), 6));
        ASSERT_TRUE(q.write(b.data(), 6));
    }
    EXPECT_EQ(q.usedBytes(), 20);

    Bytes first(8);
    {
        RingQueueTransaction tx(q);
        ASSERT_TRUE(q.read(first.data(), 8));
    }
    Bytes again;
    ASSERT_TRUE(readCommitted(q, again, 8));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again, pattern(8));
}

TEST(RingQueue, ResetEmptiesTheRing)
{
    RingQueue q(kCapacity);
    ASSERT_TRUE(writeCommitted(q, pattern(300)));
    q.reset();
    EXPECT_EQ(q.usedBytes(), 0);
    EXPECT_EQ(q.freeBytes(), kUsable);
    ASSERT_TRUE(writeCommitted(q, pattern(4, 9)));
    EXPECT_EQ(readAll(q), pattern(4, 9));
}

// Capacity 16 holds 15 bytes; parked bytes enter the ring as room is freed.
class SmallQueue : public testing::Test {
protected:
    RingQueue q{16};
};

TEST_F(SmallQueue, ParkedBytesDrainInOrderAsRoomIsFreed)
{
    const Bytes queued = pattern(10);
    const Bytes parked = pattern(20, 100);
    ASSERT_TRUE(writeCommitted(q, queued));
    {
        RingQueueTransaction tx(q);
        EXPECT_TRUE(q.enqueueDynamic(parked.data(), 20));
        EXPECT_EQ(q.usedBytes(), 10);  // all 20 parked, none in the ring
        EXPECT_FALSE(q.write("x", 1)); // may not overtake parked bytes
        tx.commitIf(true);
    }
    // The unlock fills the 5 free bytes from the parked block.
    EXPECT_EQ(q.usedBytes(), 15);
    EXPECT_FALSE(writeCommitted(q, Bytes{'x'}));

    Bytes out;
    ASSERT_TRUE(readCommitted(q, out, 10));
    EXPECT_EQ(out, queued);
    EXPECT_EQ(q.usedBytes(), 15); // 15 parked bytes are in the ring now

    ASSERT_TRUE(readCommitted(q, out, 15));
    EXPECT_EQ(out, Bytes(parked.begin(), parked.begin() + 15));
    EXPECT_EQ(q.usedBytes(), 5);

    ASSERT_TRUE(writeCommitted(q, Bytes{'y'})); // list empty again
    ASSERT_TRUE(readCommitted(q, out, 6));
    Bytes tail(parked.begin() + 15, parked.end());
    tail.push_back('y');
    EXPECT_EQ(out, tail);
}

TEST_F(SmallQueue, SeveralParkedBlocksKeepTheirOrder)
{
    ASSERT_TRUE(writeCommitted(q, pattern(12)));
    {
        RingQueueTransaction tx(q);
        EXPECT_TRUE(q.enqueueDynamic("abcd", 4)); // does not fit: parked
        EXPECT_TRUE(q.enqueueDynamic("ef", 2));   // would fit, but the list is not empty
        EXPECT_TRUE(q.enqueueDynamic("ghijkl", 6));
        EXPECT_EQ(q.usedBytes(), 12);
        tx.commitIf(true);
    }
    EXPECT_EQ(q.usedBytes(), 15); // "abc" moved in at the unlock

    Bytes out;
    ASSERT_TRUE(readCommitted(q, out, 12));
    EXPECT_EQ(q.usedBytes(), 12);
    ASSERT_TRUE(readCommitted(q, out, 12));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefghijkl");
}

TEST_F(SmallQueue, DynamicBytesThatFitGoStraightIntoTheRing)
{
    RingQueueTransaction tx(q);
    EXPECT_TRUE(q.enqueueDynamic("abc", 3));
    EXPECT_EQ(q.usedBytes(), 3);
    EXPECT_TRUE(q.enqueueDynamic("x", 0));
    EXPECT_EQ(q.usedBytes(), 3);
    EXPECT_TRUE(q.write("d", 1)); // nothing parked: writes still succeed
    tx.commitIf(true);
}

TEST_F(SmallQueue, NegativeDynamicLengthIsRefused)
{
    RingQueueTransaction tx(q);
    EXPECT_FALSE(q.enqueueDynamic("abc", -1));
    EXPECT_EQ(q.usedBytes(), 0);
    EXPECT_TRUE(q.write("d", 1));
}

// A failed message's parked bytes go with its rollback; blocks parked by
// earlier, committed transactions keep their place. A reset (a new
// connection) drops everything parked for the old stream.
TEST_F(SmallQueue, RollbackAndResetDropParkedBytesOfTheirOwn)
{
    ASSERT_TRUE(writeCommitted(q, pattern(14)));
    {
        RingQueueTransaction tx(q);
        EXPECT_TRUE(q.enqueueDynamic("ab", 2)); // parked, and committed
        tx.commitIf(true);
    }
    {
        RingQueueTransaction tx(q);
        EXPECT_TRUE(q.enqueueDynamic("pq", 2));
        // rolled back: "pq" goes, "ab" stays parked
    }
    Bytes out;
    ASSERT_TRUE(readCommitted(q, out, 14));
    EXPECT_EQ(q.usedBytes(), 2);
    ASSERT_TRUE(readCommitted(q, out, 2));
    EXPECT_EQ(std::string(out.begin(), out.end()), "ab");
    EXPECT_EQ(q.usedBytes(), 0);
    EXPECT_TRUE(writeCommitted(q, Bytes{'z'})); // nothing parked any more

    ASSERT_TRUE(writeCommitted(q, pattern(14)));
    {
        RingQueueTransaction tx(q);
        EXPECT_TRUE(q.enqueueDynamic("old", 3));
        tx.commitIf(true);
    }
    {
        RingQueueTransaction tx(q);
        q.reset();
        tx.commitIf(true);
    }
    EXPECT_EQ(q.usedBytes(), 0);
    ASSERT_TRUE(writeCommitted(q, Bytes{'n'})); // not refused: the list is empty
    ASSERT_TRUE(readCommitted(q, out, 1));
    EXPECT_EQ(out, Bytes{'n'});
    EXPECT_EQ(q.usedBytes(), 0);
}

// A reader that takes several messages in one transaction keeps each: a
// rollback returns to the last one kept, and the stream position counts what
// was kept, as separate transactions would have.
TEST(RingQueue, KeptReadsSurviveARollbackAndCountInTheMark)
{
    RingQueue q(kCapacity);
    ASSERT_TRUE(writeCommitted(q, pattern(10)));
    const RingQueue::Mark start = q.mark();
    char out[4] = {};
    {
        RingQueueTransaction tx(q);
        ASSERT_TRUE(q.read(out, 4));
        ASSERT_TRUE(q.keep());
        EXPECT_EQ(q.mark().consumed, start.consumed + 4);
        ASSERT_TRUE(q.read(out, 4));
        EXPECT_FALSE(q.read(out, 4)); // only 2 left: the third message is not whole
    }                                 // rolled back
    EXPECT_EQ(q.usedBytes(), 6);
    EXPECT_EQ(q.mark().consumed, start.consumed + 4);
    EXPECT_EQ(readAll(q), pattern(6, 4));
}

// A reset asked for while the queue is held is done by the holder at its
// next keep, or by the next transaction as it begins; asked for while nobody
// holds the queue, it is done at once.
TEST(RingQueue, AResetRequestedWhileHeldIsDoneAtTheNextKeepOrTransaction)
{
    RingQueue q(kCapacity);
    ASSERT_TRUE(writeCommitted(q, pattern(12)));
    EXPECT_TRUE(q.requestReset());
    EXPECT_EQ(q.usedBytes(), 0);

    ASSERT_TRUE(writeCommitted(q, pattern(12)));
    char out[4] = {};
    {
        RingQueueTransaction tx(q);
        ASSERT_TRUE(q.read(out, 4));
        bool done = true;
        std::thread other([&] { done = q.requestReset(); });
        other.join();
        EXPECT_FALSE(done);
        EXPECT_FALSE(q.keep()); // emptied: nothing of the old stream is read on
        EXPECT_EQ(q.usedBytes(), 0);
        tx.commitIf(true);
    }
    EXPECT_EQ(q.usedBytes(), 0);

    // The holder's own thread (a callback that connects) gets the same.
    ASSERT_TRUE(writeCommitted(q, pattern(12)));
    {
        RingQueueTransaction tx(q);
        EXPECT_FALSE(q.requestReset());
        EXPECT_EQ(q.usedBytes(), 12) << "not pulled from under the transaction in progress";
    }
    EXPECT_EQ(q.usedBytes(), 12) << "a transaction that never kept leaves the request for the next";
    {
        RingQueueTransaction tx(q);
        EXPECT_EQ(q.usedBytes(), 0);
        ASSERT_TRUE(q.write(out, 4));
        tx.commitIf(true);
    }
    EXPECT_EQ(q.usedBytes(), 4) << "the request was done once, not again for the new stream";
}

// Whole transactions never interleave: producers write 8-byte messages in
// two 4-byte steps, a consumer checks that every message arrives whole and
// every producer's messages arrive in order.
TEST(RingQueueThreads, TransactionsDoNotInterleave)
{
    constexpr int kProducers = 3;
    constexpr int kMessages = 1000;
    RingQueue q(1024);

    std::vector<std::thread> producers;
    for (int id = 0; id < kProducers; ++id) {
        producers.emplace_back([&q, id] {
            for (int32_t seq = 0; seq < kMessages;) {
                RingQueueTransaction tx(q);
                const int32_t who = id;
                const bool ok = q.write(&who, 4) && q.write(&seq, 4);
                tx.commitIf(ok);
                if (ok)
                    ++seq;
                else
                    std::this_thread::yield();
            }
        });
    }

    // The consumer drains everything even after a fault, so that no producer
    // is left waiting for room.
    std::vector<int32_t> next(kProducers, 0);
    int received = 0;
    int faults = 0;
    while (received < kProducers * kMessages) {
        RingQueueTransaction tx(q);
        int32_t who = -1;
        int32_t seq = -1;
        const bool ok = q.read(&who, 4) && q.read(&seq, 4);
        tx.commitIf(ok);
        if (!ok) {
            std::this_thread::yield();
            continue;
        }
        ++received;
        if (who < 0 || who >= kProducers || seq != next[static_cast<size_t>(who)])
            ++faults;
        else
            ++next[static_cast<size_t>(who)];
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(faults, 0);
}

} // namespace
