/*
 * Builds the values the trading tests send, watches what the simulated servers receive, and ties a
 * library handle to a recorder and a back-end for the length of a test. A session starts the
 * back-end, then creates the handle and binds it. connect, login and loginAndTrade each build on
 * the one before and return once the expected callbacks or requests have arrived. Waits compare
 * running totals, so a caller reads the count before it acts and waits for more.
 */
#include "tests/kvex/TradingTestSupport.h"

#include <gtest/gtest.h>

namespace kvextest {

namespace {

using qxtest::setText;

// Initialising this variable is what registers the environment, ahead of RUN_ALL_TESTS; googletest
// owns the object and deletes it.
const ::testing::Environment* const g_workingDirectory =
    ::testing::AddGlobalTestEnvironment(new qxtest::OwnWorkingDirectory("kvex-test-"));

} // namespace

Contract makeContract(int32_t id, const std::string& symbol, const std::string& secType, const std::string& exchange,
                      const std::string& currency, const std::string& localSymbol)
{
    Contract c;
    c.contractId = id;
    setText(c.symbol, symbol);
    setText(c.secType, secType);
    setText(c.exchange, exchange);
    setText(c.currency, currency);
    setText(c.localSymbol, localSymbol);
    return c;
}

// Numeric fields get distinct values, so a swapped pair shows in the bytes: base 10 gives 10, 11,
// 12, 10.5, 10.25, 13, then 14 to 16 for the enums.
Order makeOrder(int32_t base)
{
    Order o;
    o.longField0 = base;
    o.longField1 = base + 1;
    o.longField2 = base + 2;
    o.doubleField0 = base + 0.5;
    o.doubleField1 = base + 0.25;
    setText(o.textField0, "t0");
    setText(o.textField1, "t1");
    o.intField0 = base + 3;
    o.tradeType = static_cast<TradeType>(base + 4);
    o.quotationType = static_cast<QuotationType>(base + 5);
    o.accountType = static_cast<AccountType>(base + 6);
    return o;
}

sim::AddressInfo serverAt(int32_t id, uint16_t port)
{
    sim::AddressInfo a;
    a.id = id;
    a.host = "127.0.0.1";
    a.port = port;
    return a;
}

// Overlapping matches count, since the search resumes one character on: "aa" occurs twice in
// "aaa".
size_t countOf(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

std::vector<sim::ClientMessage> requestsWith(const sim::TradingServer& server, int32_t code)
{
    std::vector<sim::ClientMessage> out;
    for (sim::ClientMessage& m : server.requests())
        if (m.code == code)
            out.push_back(std::move(m));
    return out;
}

// n is a total since the server started, not a number of new requests.
bool waitForRequest(const sim::TradingServer& server, int32_t code, size_t n, int timeoutMs)
{
    return waitFor([&] { return requestsWith(server, code).size() >= n; }, timeoutMs);
}

bool waitClosed(const sim::SimServer& server, int connection, int timeoutMs)
{
    return server.waitForPeerClosed(connection, timeoutMs);
}

std::vector<sim::SimServer*> passServers(sim::TradingBackEnd& b)
{
    return {&b.login(),      &b.trade(),        &b.marketData(), &b.domesticMarketData(),
            &b.orderQuery(), &b.accountQuery(), &b.risk(),       &b.news()};
}

// The timeout applies to each connection in turn, so the whole wait can last several times as
// long. A server that accepted no connection counts as closed.
bool allClosed(const std::vector<sim::SimServer*>& servers, int timeoutMs)
{
    for (const sim::SimServer* server : servers) {
        for (size_t i = 0; i < server->connectionCount(); ++i) {
            if (!server->waitForPeerClosed(static_cast<int>(i), timeoutMs))
                return false;
        }
    }
    return true;
}

namespace {

size_t entriesOf(const char* directory)
{
    namespace fs = std::filesystem;
    // A Windows process has no /proc of its own; under wine the path may
    // reach the Unix process that hosts wine, whose threads and descriptors
    // are wine's.
    if constexpr (fs::path::preferred_separator != '/')
        return 0;
    std::error_code ec;
    const fs::path path(directory);
    if (!fs::is_directory(path, ec))
        return 0;
    size_t n = 0;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

} // namespace

size_t threadCount()
{
    return entriesOf("/proc/self/task");
}

// The count includes the descriptor that reading the directory itself opens, so compare two
// readings rather than rely on one.
size_t descriptorCount()
{
    return entriesOf("/proc/self/fd");
}

TradingSession::TradingSession() : TradingSession(TradingRecorder::table())
{
}

TradingSession::TradingSession(const KVEXCallbacks& table)
{
    EXPECT_TRUE(m_backEnd.start());
    m_handle = KVEXCreate();
    KVEXBindUserData(m_handle, &m_recorder);
    KVEXSetCallback(m_handle, &table);
}

TradingSession::~TradingSession()
{
    // The handle goes first, while the recorder and servers it uses still exist. After release()
    // this does nothing.
    destroy();
    m_backEnd.stop();
}

void TradingSession::destroy()
{
    if (m_handle != nullptr)
        KVEXDestory(m_handle);
    m_handle = nullptr;
}

// The caller must now destroy the handle, and do so before the session ends, because the session's
// recorder stays bound to it.
void* TradingSession::release()
{
    void* const h = m_handle;
    m_handle = nullptr;
    return h;
}

bool TradingSession::connect()
{
    // Read before the call, so a callback that arrives before the wait begins still counts.
    const size_t before = m_recorder.count(kConnected);
    return KVEXConnect(m_handle, "127.0.0.1", m_backEnd.login().port()) == 1 &&
           m_recorder.waitFor(kConnected, before + 1);
}

bool TradingSession::login()
{
    const size_t before = m_recorder.count(kLoginResult);
    return connect() && KVEXLoginServer(m_handle, "user", "secret", "00-11-22-33-44-55", 7, "net") == 1 &&
           m_recorder.waitFor(kLoginResult, before + 1);
}

bool TradingSession::loginAndTrade()
{
    // Needs a trade server that greets: without a greeting only the identify arrives and the wait
    // for three fails.
    const size_t requests = m_backEnd.trade().requests().size();
    if (!login())
        return false;
    // identify, the order-state subscription and the request for 20 ids
    return m_backEnd.trade().waitForRequests(requests + 3);
}

} // namespace kvextest
