// The login heartbeat with its real timing: a beat every 2 s, and the
// timeout on the 32nd unanswered tick, about 64 s after the login reply. The
// cases run side by side in one test, each on a handle and back-end of its
// own, since every timeout takes a minute.
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace kvextest;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutWaitMs = 120000;

// A logged-in handle whose login server answers no heartbeat.
class SilentLogin {
public:
    SilentLogin()
    {
        m_session.backEnd().login().setHeartbeatReplies(false);
        EXPECT_TRUE(m_session.loginAndTrade());
        EXPECT_TRUE(m_session.backEnd().javaNews().waitForConnections(1));
        m_loggedIn = Clock::now();
    }

    TradingSession& session() { return m_session; }
    TradingRecorder& recorder() { return m_session.recorder(); }
    Clock::time_point loggedIn() const { return m_loggedIn; }
    size_t beats() { return requestsWith(m_session.backEnd().login(), sim::kHeartbeat).size(); }
    // Every connection of the handle, the java-news one included.
    std::vector<sim::SimServer*> servers()
    {
        std::vector<sim::SimServer*> all = passServers(m_session.backEnd());
        all.push_back(&m_session.backEnd().javaNews());
        return all;
    }

private:
    TradingSession m_session;
    Clock::time_point m_loggedIn;
};

} // namespace

TEST(TradingHeartbeatSlow, UnansweredBeatsTimeOutAfterAboutSixtyFourSeconds)
{
    // Answered on every beat: never times out.
    TradingSession answered;
    ASSERT_TRUE(answered.loginAndTrade());

    // Left unanswered and watched.
    SilentLogin silent;

    // Destroyed by another thread while the timeout's error callback runs on
    // the heartbeat's thread: KVEXDestory waits for that tick.
    SilentLogin destroyedMeanwhile;
    void* const meanwhileHandle = destroyedMeanwhile.session().release();
    std::atomic<bool> inCallback{false};
    std::atomic<bool> callbackLeft{false};
    destroyedMeanwhile.recorder().onEntry(kError, [&](void*) {
        inCallback = true;
        pause(500);
        callbackLeft = true;
    });
    std::atomic<bool> destroyReturned{false};
    std::atomic<bool> leftBeforeReturn{false};
    JoinedThread destroyer([&] {
        if (!waitFor([&] { return inCallback.load(); }, kTimeoutWaitMs))
            return;
        KVEXDestory(meanwhileHandle);
        leftBeforeReturn = callbackLeft.load();
        destroyReturned = true;
    });

    // Destroyed from inside its own timeout error callback.
    SilentLogin destroyedInside;
    destroyedInside.session().release();
    std::atomic<bool> destroyedInCallback{false};
    destroyedInside.recorder().onEntry(kError, [&](void* h) {
        KVEXDestory(h);
        destroyedInCallback = true;
    });

    ASSERT_TRUE(silent.recorder().waitFor(kError, 1, kTimeoutWaitMs));
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - silent.loggedIn());
    const TradeEvent timeout = silent.recorder().eventsOf(kError)[0];
    EXPECT_EQ(timeout.ints, (std::vector<int64_t>{-500, 10006}));
    EXPECT_EQ(timeout.texts, (std::vector<std::string>{""}));
    EXPECT_NE(timeout.thread, std::this_thread::get_id());
    EXPECT_GE(elapsed.count(), 60);
    EXPECT_LE(elapsed.count(), 90);
    // Every connection of the handle is closed by the pass, the java-news
    // one excepted, and the heartbeat has stopped.
    EXPECT_TRUE(allClosed(passServers(silent.session().backEnd())));
    EXPECT_FALSE(silent.session().backEnd().javaNews().peerClosed(0));
    const size_t beatsAtTimeout = silent.beats();
    EXPECT_LE(beatsAtTimeout, 31u);
    EXPECT_GE(beatsAtTimeout, 25u);

    ASSERT_TRUE(waitFor([&] { return destroyReturned.load(); }, kTimeoutWaitMs));
    EXPECT_TRUE(leftBeforeReturn.load()) << "KVEXDestory returned while the timeout's callback still ran";
    EXPECT_TRUE(allClosed(destroyedMeanwhile.servers()));
    const size_t meanwhileEvents = destroyedMeanwhile.recorder().events().size();

    ASSERT_TRUE(waitFor([&] { return destroyedInCallback.load(); }, kTimeoutWaitMs));
    EXPECT_TRUE(allClosed(destroyedInside.servers()));
    const size_t insideEvents = destroyedInside.recorder().events().size();

    // Two more periods: no beat after the timeout, no event from a destroyed
    // handle, and the answered login still alive.
    pause(5000);
    EXPECT_EQ(silent.beats(), beatsAtTimeout) << "a beat after the timeout";
    EXPECT_EQ(silent.recorder().count(kError), 1u);
    EXPECT_EQ(destroyedMeanwhile.recorder().events().size(), meanwhileEvents);
    EXPECT_EQ(destroyedInside.recorder().events().size(), insideEvents);
    EXPECT_EQ(answered.recorder().count(kError), 0u);
    EXPECT_EQ(answered.recorder().count(kDisconnected), 0u);
    EXPECT_GE(requestsWith(answered.backEnd().login(), sim::kHeartbeat).size(), 30u);
    EXPECT_FALSE(answered.backEnd().login().peerClosed(0));
}
