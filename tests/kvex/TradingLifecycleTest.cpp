// The trading handle through its exports against the simulated back-end:
// creating, logging in, the servers the login reply connects, the heartbeat,
// disconnecting and destroying.
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

using namespace kvextest;

TEST(TradingLifecycle, VersionNeedsNoHandle)
{
    EXPECT_STREQ(KVEXVersion(), "1.2.90");
}

TEST(TradingLifecycle, LoginConnectsEveryNamedServerAndPlacesAnOrder)
{
    TradingSession s;
    ASSERT_TRUE(s.loginAndTrade());
    std::vector<long> ids;
    KVEXGetOrderId(s.handle(), 20, &ids);
    ASSERT_EQ(ids.size(), 20u);
    const Contract c = makeContract(5, "cu2406", "FUT", "SHFE");
    const Order o = makeOrder(10);
    ASSERT_EQ(KVEXPlaceOrder(s.handle(), static_cast<int>(ids[0]), &c, &o), 1);
    ASSERT_TRUE(s.recorder().waitFor(kOrderState, 1));
    const TradeEvent e = s.recorder().eventsOf(kOrderState)[0];
    EXPECT_EQ(e.ints[0], ids[0]);
    EXPECT_STREQ(e.contract.symbol, "cu2406");
    EXPECT_EQ(e.order.longField0, 10);
}
