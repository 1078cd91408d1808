/*
 * Drives Watcher with a clock the tests set by hand, so that period limits are hit to the exact
 * tick without sleeping. add() counts and, once more than the period has passed, publishes the
 * sum, which value() returns until a later add() closes the next period.
 */
#include "framework/base/Watcher.h"

#include <gtest/gtest.h>

namespace {

class WatcherTest : public testing::Test {
protected:
    // Declared before the watcher, whose clock function reads it.
    long clock = 0;
    Watcher watcher{[this] { return clock; }};

    void addAt(long t, int key, int n)
    {
        clock = t;
        watcher.add(key, n);
    }
};

TEST_F(WatcherTest, UnusedKeyReadsZero)
{
    EXPECT_EQ(watcher.value(42), 0);
}

TEST_F(WatcherTest, PublishesTheCountOfAPeriodWhenItIsExceeded)
{
    clock = 5000;
    watcher.setPeriod(1, 1000);
    watcher.start(1);
    addAt(5400, 1, 5);
    addAt(5800, 1, 5);
    EXPECT_EQ(watcher.value(1), 0);
    // 6200 - 5000 = 1200 exceeds 1000, so this add closes the period and is itself counted: 5 + 5
    // + 5.
    addAt(6200, 1, 5);
    EXPECT_EQ(watcher.value(1), 15);

    // The next period starts from zero; the 200-tick overshoot is not carried.
    addAt(7200, 1, 1);
    EXPECT_EQ(watcher.value(1), 15);
    // 7200 was exactly 1000 after 6200 and closed nothing; 7201 does, with 1 + 2.
    addAt(7201, 1, 2);
    EXPECT_EQ(watcher.value(1), 3);
}

TEST_F(WatcherTest, ElapsedEqualToThePeriodDoesNotClose)
{
    watcher.setPeriod(1, 1000);
    watcher.start(1);
    addAt(1000, 1, 4);
    EXPECT_EQ(watcher.value(1), 0);
    addAt(1001, 1, 1);
    EXPECT_EQ(watcher.value(1), 5);
}

TEST_F(WatcherTest, WithoutStartTheFirstAddCountsFromClockZero)
{
    addAt(100001, 1, 9); // default period 100000
    EXPECT_EQ(watcher.value(1), 9);
}

TEST_F(WatcherTest, KeysAreIndependentAndIdleKeysKeepTheirValue)
{
    watcher.setPeriod(1, 10);
    watcher.setPeriod(2, 10);
    watcher.start(1);
    watcher.start(2);
    addAt(11, 1, 3);
    EXPECT_EQ(watcher.value(1), 3);
    EXPECT_EQ(watcher.value(2), 0);
    clock = 1000000;
    EXPECT_EQ(watcher.value(1), 3);
}

TEST(WatcherClock, DefaultClockIsThePlatformsProcessClock)
{
    Watcher w;
    w.setPeriod(1, -1); // any elapsed time closes the period
    w.start(1);
    w.add(1, 4);
    EXPECT_EQ(w.value(1), 4);
}

} // namespace
