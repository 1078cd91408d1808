/*
 * Checks byte for byte how Coder and NetSerializer lay values out in a RingQueue, and what stays
 * in the queue and in the caller's variables when a message fails. The tests share one pattern: a
 * transaction is opened on the queue, a coder works on that queue, and the coder's isValid()
 * decides whether commitIf keeps the step. put and takeAll bypass the coder, so raw bytes can be
 * compared with what it wrote or reads. Decode targets start with recognisable values such as
 * "keep" or -1, so an untouched variable can be told from one that was set.
 */
#include "framework/base/Coder.h"
#include "framework/base/NetSerializer.h"
#include "framework/base/RingQueue.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One more than a queue of this size can hold: maxBytes() is 49151, as the last test shows, where
// a string of maxBytes() - 1 bytes announces a length of 49150.
constexpr int kCapacity = 49152;

// Queues raw bytes without a coder, and commits only if write accepted them. It reports nothing
// itself, so a refused write shows only in the caller's later checks.
void put(RingQueue& q, const Bytes& b)
{
    RingQueueTransaction tx(q);
    tx.commitIf(q.write(b.data(), static_cast<int>(b.size())));
}

Bytes takeAll(RingQueue& q)
{
    RingQueueTransaction tx(q);
    // The extra byte keeps the vector from being empty, so data() points at real storage even for
    // an empty queue; pop_back removes it again.
    Bytes out(static_cast<size_t>(q.usedBytes()) + 1);
    tx.commitIf(q.read(out.data(), q.usedBytes()));
    out.pop_back();
    return out;
}

// The left operand is taken by value, so appending to it leaves the caller's vector as it was.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Coder, EncodesFieldsAsLittleEndianBytes)
{
    struct Case {
        const char* name;
        std::function<void(Coder&)> encode;
        Bytes wire;
    };
    // The expected bytes are written out by hand, low byte first: -2.5 is 0xC004000000000000 as an
    // IEEE double and so ends in 04 c0. The embedded zero needs the explicit length 3, because a
    // string built from the bare literal would stop after 'a'.
    const Case cases[] = {
        {"int 1", [](Coder& c) { c.encode(int32_t{1}); }, {0x01, 0x00, 0x00, 0x00}},
        {"int -1", [](Coder& c) { c.encode(int32_t{-1}); }, {0xff, 0xff, 0xff, 0xff}},
        {"int 0x12345678", [](Coder& c) { c.encode(int32_t{0x12345678}); }, {0x78, 0x56, 0x34, 0x12}},
        {"double 1.0", [](Coder& c) { c.encode(1.0); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f}},
        {"double -2.5", [](Coder& c) { c.encode(-2.5); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xc0}},
        {"string", [](Coder& c) { c.encode(std::string("ab")); }, {0x02, 0x00, 0x00, 0x00, 'a', 'b'}},
        {"empty string", [](Coder& c) { c.encode(std::string()); }, {0x00, 0x00, 0x00, 0x00}},
        {"embedded zero", [](Coder& c) { c.encode(std::string("a\0b", 3)); }, {0x03, 0x00, 0x00, 0x00, 'a', 0x00, 'b'}},
        {"dynamic int", [](Coder& c) { c.encodeDynamic(int32_t{-2}); }, {0xfe, 0xff, 0xff, 0xff}},
        {"dynamic double", [](Coder& c) { c.encodeDynamic(1.0); }, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f}},
        {"dynamic string",
         [](Coder& c) { c.encodeDynamic(std::string("xyz")); },
         {0x03, 0x00, 0x00, 0x00, 'x', 'y', 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RingQueue q(kCapacity);
        {
            // The inner block ends this transaction before takeAll opens its own on the same
            // queue.
            RingQueueTransaction tx(q);
            Coder coder(&q);
            c.encode(coder);
            EXPECT_TRUE(coder.isValid());
            tx.commitIf(coder.isValid());
        }
        EXPECT_EQ(takeAll(q), c.wire);
    }
}

TEST(Coder, SerializerEncodesEightByteIntegers)
{
    RingQueue q(kCapacity);
    {
        RingQueueTransaction tx(q);
        NetSerializer s(&q);
        EXPECT_TRUE(s.encode(int64_t{0x0102030405060708}));
        EXPECT_TRUE(s.encodeDynamic(int64_t{-2}));
        tx.commitIf(s.isValid());
    }
    EXPECT_EQ(takeAll(q),
              (Bytes{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

TEST(Coder, DecodesAWholeMessage)
{
    RingQueue q(kCapacity);
    put(q, Bytes{0x01, 0x00, 0x00, 0x00,                           // version 1
                 0x0e, 0x00, 0x00, 0x00,                           // message code 14
                 0x02, 0x00, 0x00, 0x00, 'A',  'B',                // "AB"
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f,   // 1.0
                 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,   // int64 -2
                 0x00, 0x00, 0x00, 0x00,                           // ""
                 0x04, 0x00, 0x00, 0x00, 0x00, 'x',  0x00, 0x00}); // embedded zeros

    int32_t version = -1;
    int32_t code = -1;
    std::string ab;
    double d = 0;
    int64_t big = 0;
    // Preset to a non-empty text, so that a decoded length of 0 must be seen to clear it.
    std::string empty = "keep";
    std::string zeros;
    {
        RingQueueTransaction tx(q);
        Coder c(&q);
        c.decode(version);
        c.decode(code);
        c.decode(ab);
        c.decode(d);
        c.decode(big);
        c.decode(empty);
        c.decode(zeros);
        EXPECT_TRUE(c.isValid());
        tx.commitIf(c.isValid());
    }
    EXPECT_EQ(version, 1);
    EXPECT_EQ(code, 14);
    EXPECT_EQ(ab, "AB");
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(big, -2);
    EXPECT_EQ(empty, "");
    // The length 4 is given because the text starts with a zero byte, at which a plain literal
    // would end.
    EXPECT_EQ(zeros, std::string("\0x\0\0", 4));
    EXPECT_EQ(q.usedBytes(), 0);
}

// A negative length takes only its own four bytes. The 7 decoded next proves that the reader
// stands right behind the length word, and the message stays valid.
TEST(Coder, NegativeStringLengthIsAnEmptyStringWithoutBody)
{
    RingQueue q(kCapacity);
    put(q, Bytes{0xfb, 0xff, 0xff, 0xff, 0x07, 0x00, 0x00, 0x00}); // -5, then int 7
    RingQueueTransaction tx(q);
    Coder c(&q);
    std::string s = "keep";
    int32_t next = 0;
    c.decode(s);
    c.decode(next);
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(s, "");
    EXPECT_EQ(next, 7);
    tx.commitIf(c.isValid());
}

TEST(Coder, IncompleteStringRollsTheMessageBackWhole)
{
    RingQueue q(kCapacity);
    const Bytes partial{0x07, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f'};
    // Seven bytes are announced and six are there, so the length word can be read but the body
    // cannot.
    put(q, partial);

    std::string s = "keep";
    {
        RingQueueTransaction tx(q);
        Coder c(&q);
        c.decode(s);
        EXPECT_FALSE(c.isValid());
        tx.commitIf(c.isValid());
    }
    EXPECT_EQ(s, "keep");
    // All 10 bytes are back, including the 4 of the length word that had already been read:
    // commitIf(false) undid that read.
    EXPECT_EQ(q.usedBytes(), 10);

    // Once the last byte arrives, the message decodes from its first byte.
    put(q, Bytes{'g'});
    {
        RingQueueTransaction tx(q);
        Coder c(&q);
        c.decode(s);
        EXPECT_TRUE(c.isValid());
        tx.commitIf(c.isValid());
    }
    EXPECT_EQ(s, "abcdefg");
    EXPECT_EQ(q.usedBytes(), 0);
}

TEST(Coder, HugeAnnouncedLengthFailsWithoutConsumingTheBody)
{
    RingQueue q(kCapacity);
    put(q, Bytes{0xff, 0xff, 0xff, 0x7f, 'a', 'b'}); // 2^31 - 1 announced, 2 present
    RingQueueTransaction tx(q);
    Coder c(&q);
    std::string s = "keep";
    c.decode(s);
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(s, "keep");
    // The transaction is still open, so the count shows the read as it stands: 6 bytes less the 4
    // of the length word.
    EXPECT_EQ(q.usedBytes(), 2);
}

// The 12 bytes left after the failed string would be exactly enough for the int and the double, so
// without a lasting failure flag i and d would be overwritten with 0x01 bytes.
TEST(Coder, FirstFailureSticks)
{
    RingQueue q(kCapacity);
    // A string announcing 100 bytes, followed by only 12.
    put(q, Bytes{0x64, 0x00, 0x00, 0x00} + Bytes(12, 0x01));
    RingQueueTransaction tx(q);
    Coder c(&q);
    std::string s = "keep";
    int32_t i = -1;
    double d = -1;
    int64_t big = -1;
    c.decode(s);
    c.decode(i);
    c.decode(d);
    c.decode(big);
    c.encode(int32_t{5});
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(i, -1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(big, -1);
    // The count also covers the encode: had it written its int, 16 bytes would be queued.
    EXPECT_EQ(q.usedBytes(), 12); // only the length word was taken
}

TEST(Coder, DispatcherOnAnIncompleteHeaderKeepsItsPresets)
{
    // These stop before the version, inside it, and one byte into the code.
    for (const Bytes& present : {Bytes{}, Bytes{0x01, 0x00, 0x00}, Bytes{0x01, 0x00, 0x00, 0x00, 0x02}}) {
        SCOPED_TRACE(present.size());
        RingQueue q(kCapacity);
        put(q, present);
        int32_t version = -1;
        int32_t code = -1;
        {
            RingQueueTransaction tx(q);
            Coder c(&q);
            c.decode(version);
            c.decode(code);
            EXPECT_FALSE(c.isValid());
            tx.commitIf(c.isValid());
        }
        // Rolling back restores the queue, not the variables: with 5 bytes present version keeps
        // the decoded 1, although its bytes are queued again.
        EXPECT_EQ(version, present.size() >= 4 ? 1 : -1);
        EXPECT_EQ(code, -1);
        EXPECT_EQ(q.usedBytes(), static_cast<int>(present.size()));
    }
}

// Without a queue every call must do nothing, leaving the targets alone and writing no log line.
TEST(Coder, NullQueueIsInvalidFromTheStart)
{
    LogCapture log("coder_null");
    Coder c(nullptr);
    EXPECT_FALSE(c.isValid());
    int32_t i = 3;
    std::string s = "keep";
    c.encode(int32_t{1});
    c.encode(std::string("x"));
    c.decode(i);
    c.decode(s);
    c.encodeDynamic(std::string("x"));
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(i, 3);
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(log.contents(), "");
}

// A request: version 1, a message code and one string, committed only when
// the whole message fit.
bool queueRequest(RingQueue& q, const std::string& body)
{
    // The two ints may already be in the queue when the string turns out not to fit; the
    // uncommitted transaction takes them out again, so no partial request stays behind.
    RingQueueTransaction tx(q);
    Coder c(&q);
    c.encode(int32_t{1});
    c.encode(int32_t{77});
    c.encode(body);
    tx.commitIf(c.isValid());
    return c.isValid();
}

TEST(Coder, RequestOneByteLargerThanTheFreeSpaceLeavesTheQueueUnchanged)
{
    RingQueue q(kCapacity);
    // Move the positions near the end so the refused message would wrap.
    put(q, Bytes(40000, 0x11));
    takeAll(q);
    const Bytes queued(1000, 0x22);
    put(q, queued);

    const int freeBefore = q.freeBytes();
    const int header = 4 + 4 + 4;
    // With 1000 of 49151 bytes used, 48151 are free. A body of 48140 plus the 12 header bytes
    // makes 48152, one too many; the 48139 tried next fills the queue exactly.
    EXPECT_FALSE(queueRequest(q, std::string(static_cast<size_t>(freeBefore - header + 1), 'z')));
    EXPECT_EQ(q.usedBytes(), 1000);
    EXPECT_EQ(q.freeBytes(), freeBefore);

    EXPECT_TRUE(queueRequest(q, std::string(static_cast<size_t>(freeBefore - header), 'z')));
    EXPECT_EQ(q.freeBytes(), 0);
    const Bytes all = takeAll(q);
    ASSERT_EQ(all.size(), static_cast<size_t>(q.maxBytes()));
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 1000), queued);
    // The accepted request starts directly behind the older 1000 bytes, so the refused one left
    // nothing in between.
    EXPECT_EQ(Bytes(all.begin() + 1000, all.begin() + 1008), (Bytes{0x01, 0x00, 0x00, 0x00, 77, 0x00, 0x00, 0x00}));
}

// The test framework builds a new fixture for each test, so the log and the queue are not shared
// and the error lines counted are the test's own.
class DynamicString : public testing::Test {
protected:
    // "bool NetSerializer::encodeDynamic(const std::string & val) 字符串大小超过最大值"
    const std::string errorLine = " [ERROR] - bool NetSerializer::encodeDynamic(const std::string & val) "
                                  "\xd7\xd6\xb7\xfb\xb4\xae\xb4\xf3\xd0\xa1\xb3\xac\xb9\xfd\xd7\xee\xb4\xf3\xd6\xb5\n";

    static int count(const std::string& haystack, const std::string& needle)
    {
        int n = 0;
        for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
            ++n;
        return n;
    }

    LogCapture log{"coder_dynamic"};
    RingQueue q{kCapacity};
};

// The limit is on the string's own size, not on the free space: maxBytes() bytes are refused even
// by an empty queue, and no length word is written.
TEST_F(DynamicString, StringOfMaxBytesIsRefusedWithTheErrorLine)
{
    RingQueueTransaction tx(q);
    Coder c(&q);
    c.encodeDynamic(std::string(static_cast<size_t>(q.maxBytes()), 'x'));
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(q.usedBytes(), 0);
    // The size is checked before the flag: a failed message logs it again.
    c.encodeDynamic(std::string(static_cast<size_t>(q.maxBytes()) + 5, 'x'));
    EXPECT_EQ(count(log.contents(), errorLine), 2);
}

// The 100 queued bytes, the length word and the body come to 49254 bytes, more than the ring's
// 49151, yet the encode succeeds and the message may be committed.
TEST_F(DynamicString, OneByteShorterIsParkedAndFollowsInOrder)
{
    const Bytes queued(100, 0x33);
    put(q, queued);
    const std::string val(static_cast<size_t>(q.maxBytes() - 1), 'v');
    {
        RingQueueTransaction tx(q);
        Coder c(&q);
        c.encodeDynamic(val);
        EXPECT_TRUE(c.isValid());
        tx.commitIf(c.isValid());
    }
    EXPECT_EQ(count(log.contents(), errorLine), 0);

    // The length word fit the ring; the body waits and follows as room frees.
    Bytes stream;
    // Each takeAll makes room for waiting bytes, so usedBytes() can be above zero again after a
    // full read. The limit of 4 passes makes a queue that never drains fail the comparison below
    // instead of hanging the test.
    for (int pass = 0; pass < 4 && q.usedBytes() > 0; ++pass)
        stream = stream + takeAll(q);
    const Bytes length{0xfe, 0xbf, 0x00, 0x00}; // 49150
    EXPECT_EQ(stream, queued + length + Bytes(val.begin(), val.end()));
}

} // namespace
