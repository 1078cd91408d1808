// An example caller of the trading library: it starts the simulated trading
// back-end in-process, creates a handle, logs in, lets the library connect
// the servers the login reply names, subscribes market data, takes order ids,
// places and cancels an order, runs three queries, prints every callback as it
// arrives, then disconnects and destroys the handle. (The library's own log
// lines appear on the console too.)
#include "kvex/kvex.h"
#include "sim/TradingBackEnd.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The events the demo waits for.
enum Event {
    kError,
    kNote, // a line of the main thread's
    kConnected,
    kLoginResult,
    kMarketData,
    kLevel1Data,
    kOrderState,
    kPortfolio,
    kAccountInfo,
    kDayPlacedOrders,
    kDayFilledOrders,
    kDisconnected,
    kEventCount
};

// What the callbacks have seen. They run on the library's threads, one per
// server connection, so two may run at once: each prints and counts its event
// under one lock, and the main thread waits on the counts.
class Progress {
public:
    template <class Print>
    void report(Event event, Print print)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            print();
            ++m_counts[event];
        }
        m_changed.notify_all();
    }

    // Waits at most 5 s for the first event of its kind.
    bool waitFor(Event event)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_counts[event] > 0; });
    }

    std::atomic<int> loginCode{-1};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<int, kEventCount> m_counts{};
};

Progress& progressOf(void* handle)
{
    return *static_cast<Progress*>(KVEXUserData(handle));
}

// A fixed-width text field, which need not end in a NUL.
template <size_t N>
std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

template <size_t N>
void setText(char (&field)[N], const char* value)
{
    std::strncpy(field, value, N - 1);
}

std::string describe(const Contract& c)
{
    return std::to_string(c.contractId) + " " + text(c.symbol) + " " + text(c.secType) + " " + text(c.exchange) + " " +
           text(c.currency);
}

std::string describe(const Order& o)
{
    char line[160];
    std::snprintf(line, sizeof line, "order %d/%d/%d %.2f %.2f %s %s %d", o.longField0, o.longField1, o.longField2,
                  o.doubleField0, o.doubleField1, text(o.textField0).c_str(), text(o.textField1).c_str(), o.intField0);
    return line;
}

std::string describe(const OrderState& s)
{
    char line[96];
    std::snprintf(line, sizeof line, "state %d/%d/%d %.2f", s.intField0, s.intField1, s.intField2, s.doubleField0);
    return line;
}

void printOrderList(const std::vector<OrderList>& orders)
{
    for (const OrderList& o : orders) {
        std::printf("  %d  %s  %s  %s\n", o.longField0, describe(o.contract).c_str(), describe(o.order).c_str(),
                    describe(o.state).c_str());
    }
}

// ---- the callbacks -----------------------------------------------------------

void onError(void* handle, int id, int code, const char* message)
{
    // The library's texts are GBK, like its log lines; .ci/demo converts what
    // this program prints for a UTF-8 terminal.
    progressOf(handle).report(kError, [&] { std::printf("error          id=%d code=%d %s\n", id, code, message); });
}

void onConnected(void* handle)
{
    progressOf(handle).report(kConnected, [] { std::printf("connected\n"); });
}

void onDisconnected(void* handle)
{
    progressOf(handle).report(kDisconnected, [] { std::printf("disconnected\n"); });
}

void onLoginResult(void* handle, int userId, int loginCode, const char*)
{
    // By now the library has connected every server the reply named.
    Progress& p = progressOf(handle);
    p.loginCode = loginCode;
    p.report(kLoginResult, [&] { std::printf("loginResult    userId=%d loginCode=%d\n", userId, loginCode); });
}

void onMarketData(void* handle, int tickId, const Contract* contract, double price, int64_t time, int volume)
{
    progressOf(handle).report(kMarketData, [&] {
        std::printf("marketData     tickId=%d  %s  price=%.2f time=%lld volume=%d\n", tickId,
                    describe(*contract).c_str(), price, static_cast<long long>(time), volume);
    });
}

void onLevel1Data(void* handle, int tickId, const Contract* contract, const Level1Value* values, int count)
{
    progressOf(handle).report(kLevel1Data, [&] {
        std::printf("level1Data     tickId=%d  %s  %d values\n", tickId, describe(*contract).c_str(), count);
        for (int i = 0; i < count; ++i)
            std::printf("  tickType=%d value=%s\n", values[i].tickType, text(values[i].value).c_str());
    });
}

void onOrderState(void* handle, int tickerId, const Order* order, const OrderState* state, const Contract* contract)
{
    progressOf(handle).report(kOrderState, [&] {
        std::printf("orderState     tickerId=%d  %s\n  %s  %s\n", tickerId, describe(*contract).c_str(),
                    describe(*order).c_str(), describe(*state).c_str());
    });
}

void onPortfolio(void* handle, const std::vector<PositionStruct>* positions)
{
    // The list is the library's and valid only during this call.
    progressOf(handle).report(kPortfolio, [&] {
        std::printf("portfolio      %zu positions\n", positions->size());
        for (const PositionStruct& pos : *positions) {
            std::printf("  %s  %d/%d/%d  %.2f %.2f %.2f %.2f %.2f\n", describe(pos.contract).c_str(), pos.intField0,
                        pos.intField1, pos.intField2, pos.doubleField0, pos.doubleField1, pos.doubleField2,
                        pos.doubleField3, pos.doubleField4);
        }
    });
}

void onAccountInfo(void* handle, int tickerId, const AccountInfo* info)
{
    progressOf(handle).report(kAccountInfo, [&] {
        std::printf("accountInfo    tickerId=%d  %.2f %.2f %.2f %.2f\n", tickerId, info->doubleField0,
                    info->doubleField1, info->doubleField2, info->doubleField3);
    });
}

void onDayPlacedOrders(void* handle, int tickId, const std::vector<OrderList>* orders, int sendFlag)
{
    progressOf(handle).report(kDayPlacedOrders, [&] {
        std::printf("dayPlaced      tickId=%d sendFlag=%d  %zu orders\n", tickId, sendFlag, orders->size());
        printOrderList(*orders);
    });
}

void onDayFilledOrders(void* handle, int tickId, const std::vector<OrderList>* orders, int sendFlag)
{
    progressOf(handle).report(kDayFilledOrders, [&] {
        std::printf("dayFilled      tickId=%d sendFlag=%d  %zu orders\n", tickId, sendFlag, orders->size());
        printOrderList(*orders);
    });
}

KVEXCallbacks demoCallbacks()
{
    KVEXCallbacks c;
    c.error = &onError;
    c.connected = &onConnected;
    c.disconnected = &onDisconnected;
    // Without this entry the login reply would connect no server at all.
    c.loginResult = &onLoginResult;
    c.marketData = &onMarketData;
    c.level1Data = &onLevel1Data;
    c.orderState = &onOrderState;
    c.portfolio = &onPortfolio;
    c.accountInfo = &onAccountInfo;
    c.dayPlacedOrders = &onDayPlacedOrders;
    c.dayFilledOrders = &onDayFilledOrders;
    return c;
}

// ---- the requests ------------------------------------------------------------

Contract demoContract()
{
    Contract c;
    c.contractId = 1001;
    setText(c.symbol, "IF2406");
    setText(c.secType, "FUT");
    setText(c.exchange, "CFFEX"); // served by the second market-data server
    setText(c.currency, "CNY");
    return c;
}

// The library carries an order's fields as they stand; what each means is
// the trade server's affair.
Order demoOrder()
{
    Order o;
    o.longField0 = 1;
    o.doubleField0 = 3500.2;
    o.intField0 = 2;
    setText(o.textField0, "demo");
    return o;
}

// The session, step by step; returns what failed, or nullptr. Each request's
// export returns 1 once the whole message is queued; its answer comes later
// through a callback, which this thread waits for.
const char* runSession(void* handle, Progress& progress, sim::TradingBackEnd& backEnd)
{
    if (KVEXConnect(handle, "127.0.0.1", backEnd.login().port()) != 1)
        return "KVEXConnect failed";
    if (!progress.waitFor(kConnected))
        return "no greeting from the login server";
    if (KVEXLoginServer(handle, "demo", "secret", "00-11-22-33-44-55", 0, "lan") != 1)
        return "KVEXLoginServer failed";
    if (!progress.waitFor(kLoginResult))
        return "no login result";
    if (progress.loginCode != 0)
        return "login refused";

    const Contract contract = demoContract();
    if (KVEXSubscribeMarketData(handle, 1, &contract) != 1 || KVEXSubscibeLevel1Data(handle, 2, &contract) != 1)
        return "the market-data subscriptions failed";
    if (!progress.waitFor(kMarketData) || !progress.waitFor(kLevel1Data))
        return "no market data";

    // The trade server hands out the ids; the call waits up to about 10 s
    // (the trade connection may still be waiting for its server's greeting).
    std::vector<long> ids;
    KVEXGetOrderId(handle, 2, &ids);
    if (ids.size() != 2)
        return "no order ids";
    progress.report(kNote, [&] { std::printf("order ids      %ld %ld\n", ids[0], ids[1]); });

    const Order order = demoOrder();
    const int orderId = static_cast<int>(ids[0]);
    if (KVEXPlaceOrder(handle, orderId, &contract, &order) != 1)
        return "KVEXPlaceOrder failed";
    if (!progress.waitFor(kOrderState))
        return "no order state";
    if (KVEXCancelOrder(handle, orderId, 0, "") != 1)
        return "KVEXCancelOrder failed";
    // The simulated trade server takes a cancel without an answer.
    progress.report(kNote, [&] { std::printf("cancel queued  order %d\n", orderId); });

    if (KVEXReqPortfolio(handle) != 1 || !progress.waitFor(kPortfolio))
        return "no portfolio";
    if (KVEXReqAccountState(handle, 3) != 1 || !progress.waitFor(kAccountInfo))
        return "no account state";
    if (KVEXReqDayPlacedOrder(handle, 4) != 1 || !progress.waitFor(kDayPlacedOrders))
        return "no day's placed orders";
    if (KVEXReqDayFilledOrder(handle, 5) != 1 || !progress.waitFor(kDayFilledOrders))
        return "no day's filled orders";
    return nullptr;
}

int fail(const char* what)
{
    std::fprintf(stderr, "kvex_demo: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    sim::TradingBackEnd backEnd;
    if (!backEnd.start())
        return fail("cannot start the simulated back-end");
    std::printf("kvex %s, simulated login server on 127.0.0.1:%u\n", KVEXVersion(),
                static_cast<unsigned>(backEnd.login().port()));
    std::fflush(stdout);

    Progress progress;
    void* handle = KVEXCreate();
    KVEXBindUserData(handle, &progress);
    // Registered before connecting: the library reads the table unlocked.
    const KVEXCallbacks callbacks = demoCallbacks();
    KVEXSetCallback(handle, &callbacks);

    const char* const failed = runSession(handle, progress, backEnd);
    KVEXDisconnect(handle);
    // The login connection's end is reported once its worker has seen it.
    const bool disconnected = progress.waitFor(kDisconnected);
    KVEXDestory(handle);
    backEnd.stop();

    if (failed != nullptr)
        return fail(failed);
    if (!disconnected)
        return fail("no disconnected callback");
    std::printf("done\n");
    return 0;
}
