// Benchmarks of the trading library over loopback against the simulated
// back-end, each through a real handle logged in with every server of the
// login reply connected, each figure the median of several runs with their
// spread, printed beside floors measured in the same run:
//   (a) time from KVEXPlaceOrder to its orderState callback, beside a plain
//       spinning client sending the same request bytes to the same simulated
//       trade server, a plain ping-pong of the same sizes with both ends
//       spinning, and one with both blocking;
//   (b) the latency of KVEXGetOrderId(20), with the pool short of 20 ids (the
//       call waits for the trade server's reply) and with 20 already pooled,
//       beside a plain spinning client asking the same server for 20 ids and
//       a spinning ping-pong of the same sizes;
//   (c) market-data ticks (reply 19) delivered per second, beside the same
//       bytes copied through a plain socket, read through a plain socket and
//       decoded as they come (by turns with the handle, their ratio taken run
//       by run), and decoded by a plain decoder in memory; and the handle's
//       own work per tick, without the socket: the market-data module's
//       dispatcher fed receive steps from memory, beside a plain decoder of
//       the same steps;
//   (d) the CPU time per second of an idle handle, between two heartbeats and
//       over a stretch of several, as the difference between the process's
//       CPU with and without the handle; the back-end runs as a program of
//       its own here, so that its threads do not count;
//   (e) the CPU time per second of a handle receiving a steady stream of 100,
//       1,000 and 10,000 ticks a second, beside a plain blocking reader of the
//       same stream, each minus the process's CPU with neither; the back-end
//       runs as a program of its own;
//   (f) the time from KVEXPlaceOrder to its orderState callback while 6 other
//       handles each receive 1,000 ticks a second, beside the same with none
//       and a plain spinning client under the same load; the back-end runs
//       as a program of its own, on the CPUs this process may use.
// Usage: kvex_bench [runs=5] [round-trips=2000] [ticks=2000000] [idle-seconds=8] [sections=abcdef]
//                   [stream-seconds=2]
// For (f) on 4 CPUs: taskset -c 0-3 kvex_bench ...
#include "BenchSupport.h"
#include "framework/base/RingQueue.h"
#include "kvex/HandleServices.h"
#include "kvex/KVEXHandle.h"
#include "kvex/kvex.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "sim/SimSocket.h"
#include "sim/TradingBackEnd.h"
#include "sim/TradingCodec.h"
#include "sim/TradingReplies.h"
#include "sim/TradingSamples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace bench;

namespace {

constexpr int kIdsPerCall = 20;
// Each call with the pool short waits out at least one of the pool's 100 ms
// sleeps, so this case runs fewer rounds.
constexpr int kShortPoolRounds = 20;
// Between two heartbeats (2 s apart) a window this long fits after the
// reply to one beat was read.
constexpr double kBetweenBeatsSeconds = 1.5;
// The ticker id whose subscriptions kvex_sim_server follows by a steady
// stream, and the rates of (e).
constexpr int kStreamTicker = 990;
constexpr int kStreamRates[] = {100, 1000, 10000};
// (f): the handles that each receive kLoadRate ticks a second.
constexpr int kLoadHandles = 6;
constexpr int kLoadRate = 1000;

// A step that did not come about: said on stderr; its figure stays 0.
bool failed(const char* what)
{
    std::fprintf(stderr, "kvex_bench: %s\n", what);
    return false;
}

template <size_t N>
void setText(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
}

Contract benchContract()
{
    Contract c;
    c.contractId = 1001;
    setText(c.symbol, "IF2406");
    setText(c.secType, "FUT");
    setText(c.exchange, "CFFEX");
    setText(c.currency, "CNY");
    setText(c.localSymbol, "IF2406.CFFEX");
    return c;
}

Order benchOrder()
{
    Order o;
    o.longField0 = 1;
    o.longField1 = 2;
    o.longField2 = 3;
    o.doubleField0 = 3500.2;
    o.doubleField1 = 3499.8;
    setText(o.textField0, "bench");
    setText(o.textField1, "b");
    o.intField0 = 4;
    return o;
}

// The same records as the simulated back-end holds them.
sim::Contract simContract()
{
    const Contract c = benchContract();
    sim::Contract s;
    s.contractId = c.contractId;
    s.symbol = c.symbol;
    s.secType = c.secType;
    s.exchange = c.exchange;
    s.currency = c.currency;
    s.localSymbol = c.localSymbol;
    return s;
}

sim::Order simOrder()
{
    const Order o = benchOrder();
    sim::Order s;
    s.longField0 = o.longField0;
    s.longField1 = o.longField1;
    s.longField2 = o.longField2;
    s.doubleField0 = o.doubleField0;
    s.doubleField1 = o.doubleField1;
    s.textField0 = o.textField0;
    s.textField1 = o.textField1;
    s.intField0 = o.intField0;
    return s;
}

// The bytes KVEXPlaceOrder queues; the library's run checks them.
std::string placeOrderRequest(int32_t orderId)
{
    sim::ByteWriter w;
    w.i32(1).i32(sim::kPlaceOrder).i32(orderId);
    sim::writeContract(w, simContract());
    sim::writeOrder(w, simOrder());
    return w.bytes();
}

std::string orderIdRequest()
{
    sim::ByteWriter w;
    w.i32(1).i32(sim::kReqOrderId).i32(kIdsPerCall);
    return w.bytes();
}

size_t orderStateReplyBytes()
{
    return sim::orderStatusReply(0, simOrder(), sim::sampleOrderState(0), simContract()).size();
}

size_t orderIdReplyBytes()
{
    return sim::orderIdsReply(std::vector<int32_t>(kIdsPerCall, 0)).size();
}

// ---- a logged-in handle ------------------------------------------------------

// The answers that show a server of the login reply connected.
enum Answer {
    kPortfolioAnswer,        // account query
    kDayPlacedAnswer,        // order query
    kFirstMarketDataAnswer,  // first market data
    kSecondMarketDataAnswer, // second market data
    kRiskParamAnswer,        // risk
    kNewsAnswer,             // news, pushed on subscription
    kNewsFromJavaAnswer,     // news requests
    kAnswerKinds
};
constexpr int kFirstMarketTicker = 901;
constexpr int kSecondMarketTicker = 902;

int64_t nowNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// What the callbacks count; they run on the library's workers.
struct Counters {
    std::atomic<int> connected{0};
    std::atomic<int> logins{0};
    std::atomic<long long> orderStates{0};
    std::atomic<int64_t> lastOrderStateNanos{0}; // when the last orderState callback began
    std::atomic<long long> ticks{0};
    // (c): the tick count to time, and when the callback that reached it began.
    std::atomic<long long> tickTarget{-1};
    std::atomic<int64_t> tickTargetNanos{0};
    std::atomic<int> answers[kAnswerKinds] = {};
};

Counters& countersOf(void* handle)
{
    return *static_cast<Counters*>(KVEXUserData(handle));
}

void answered(void* handle, Answer answer)
{
    ++countersOf(handle).answers[answer];
}

void onConnected(void* handle)
{
    ++countersOf(handle).connected;
}

void onLoginResult(void* handle, int, int, const char*)
{
    ++countersOf(handle).logins;
}

void onOrderState(void* handle, int, const Order*, const OrderState*, const Contract*)
{
    Counters& c = countersOf(handle);
    c.lastOrderStateNanos.store(nowNanos(), std::memory_order_relaxed);
    c.orderStates.fetch_add(1, std::memory_order_release);
}

void onMarketData(void* handle, int tickId, const Contract*, double, int64_t, int)
{
    Counters& c = countersOf(handle);
    // A stream's ticks come one after the other from its server's poll loop:
    // counted as the plain reader counts its own, without a locked step.
    const long long count = c.ticks.load(std::memory_order_relaxed) + 1;
    c.ticks.store(count, std::memory_order_relaxed);
    if (count == c.tickTarget.load(std::memory_order_relaxed))
        c.tickTargetNanos.store(nowNanos(), std::memory_order_release);
    if (tickId == kFirstMarketTicker)
        answered(handle, kFirstMarketDataAnswer);
    else if (tickId == kSecondMarketTicker)
        answered(handle, kSecondMarketDataAnswer);
}

void onPortfolio(void* handle, const std::vector<PositionStruct>*)
{
    answered(handle, kPortfolioAnswer);
}

void onDayPlacedOrders(void* handle, int, const std::vector<OrderList>*, int)
{
    answered(handle, kDayPlacedAnswer);
}

void onRiskParam(void* handle, int, double)
{
    answered(handle, kRiskParamAnswer);
}

void onNews(void* handle, const char*, const char*, const char*, const char*)
{
    answered(handle, kNewsAnswer);
}

void onNewsFromJava(void* handle, const char*)
{
    answered(handle, kNewsFromJavaAnswer);
}

// A handle connected to the login server and logged in; by then the library
// has connected every server of the login reply.
class LoggedInHandle {
public:
    explicit LoggedInHandle(uint16_t loginPort) : m_handle(KVEXCreate())
    {
        KVEXCallbacks callbacks;
        callbacks.connected = &onConnected;
        callbacks.loginResult = &onLoginResult;
        callbacks.orderState = &onOrderState;
        callbacks.marketData = &onMarketData;
        callbacks.portfolio = &onPortfolio;
        callbacks.dayPlacedOrders = &onDayPlacedOrders;
        callbacks.riskParam = &onRiskParam;
        callbacks.news = &onNews;
        callbacks.newsFromJava = &onNewsFromJava;
        KVEXBindUserData(m_handle, &counters);
        KVEXSetCallback(m_handle, &callbacks);
        m_ok = logIn(loginPort) || failed("the handle did not log in");
    }
    ~LoggedInHandle()
    {
        KVEXDisconnect(m_handle);
        KVEXDestory(m_handle);
    }
    LoggedInHandle(const LoggedInHandle&) = delete;
    LoggedInHandle& operator=(const LoggedInHandle&) = delete;

    bool ok() const { return m_ok; }
    void* handle() const { return m_handle; }

    // Places an order and waits for its order state.
    bool orderRoundTrip(int orderId, const Contract& contract, const Order& order, double timeoutSeconds = 60)
    {
        const long long before = counters.orderStates.load(std::memory_order_acquire);
        return KVEXPlaceOrder(m_handle, orderId, &contract, &order) == 1 &&
               spinUntil([&] { return counters.orderStates.load(std::memory_order_acquire) > before; }, timeoutSeconds);
    }

    // Places an order and waits for its order state as orderRoundTrip does:
    // the time from the call to the callback, which the waiting thread's own
    // yields cannot lengthen; negative when no state came.
    double timedOrderRoundTripMicros(int orderId, const Contract& contract, const Order& order)
    {
        const long long before = counters.orderStates.load(std::memory_order_acquire);
        const int64_t start = nowNanos();
        if (KVEXPlaceOrder(m_handle, orderId, &contract, &order) != 1)
            return -1;
        if (!spinUntil([&] { return counters.orderStates.load(std::memory_order_acquire) > before; }, 60))
            return -1;
        return static_cast<double>(counters.lastOrderStateNanos.load(std::memory_order_relaxed) - start) / 1e3;
    }

    // Subscribes the ticker whose ticks kvex_sim_server streams (the
    // contract's exchange is one of the second market-data server) and waits
    // for the first of them.
    bool subscribeStream()
    {
        const long long before = counters.ticks.load();
        const Contract contract = benchContract();
        return (KVEXSubscribeMarketData(m_handle, kStreamTicker, &contract) == 1 &&
                sleepUntil([&] { return counters.ticks.load() > before; }, 5)) ||
               failed("the handle received no streamed tick");
    }

    // Every server of the login reply answers through the handle, whichever
    // process runs the back-end.
    bool everyServerAnswers()
    {
        Contract first = benchContract();
        setText(first.exchange, "SSE"); // an exchange of the first market-data server
        const Contract second = benchContract();
        const bool asked = KVEXReqPortfolio(m_handle) == 1 && KVEXReqDayPlacedOrder(m_handle, 1) == 1 &&
                           KVEXSubscribeMarketData(m_handle, kFirstMarketTicker, &first) == 1 &&
                           KVEXSubscribeMarketData(m_handle, kSecondMarketTicker, &second) == 1 &&
                           KVEXReqRiskParam(m_handle) == 1 && KVEXReqNewsFromJava(m_handle, "bench") == 1;
        if (!asked || !spinUntil([&] { return allAnswered(); }, 5))
            return failed("a server of the login reply did not answer");
        // The trade module is ready once it has read the trade server's
        // greeting, which no callback reports. Before then an order fails at
        // once, and the reconnect that an early request asks for may drop one
        // that was queued: its state never comes, and the order goes again,
        // for up to 5 s in all (a loaded machine may read the greeting late).
        const Order order = benchOrder();
        int attempt = 0;
        const bool answered = sleepUntil([&] { return orderRoundTrip(attempt++, second, order, 0.5); }, 5);
        return answered || failed("the trade server did not answer an order");
    }

    Counters counters;

private:
    bool logIn(uint16_t loginPort)
    {
        return KVEXConnect(m_handle, "127.0.0.1", loginPort) == 1 &&
               spinUntil([&] { return counters.connected.load() > 0; }, 5) &&
               KVEXLoginServer(m_handle, "bench", "secret", "00-11-22-33-44-55", 0, "lan") == 1 &&
               spinUntil([&] { return counters.logins.load() > 0; }, 5);
    }

    bool allAnswered() const
    {
        for (const std::atomic<int>& answer : counters.answers) {
            if (answer.load() == 0)
                return false;
        }
        return true;
    }

    void* const m_handle;
    bool m_ok = false;
};

// The in-process back-end's view, exact where answers are not: every server
// of the login reply has its connection and the trade module has read its
// greeting (it answers it with two requests after its identify).
bool servedByAll(sim::TradingBackEnd& backEnd)
{
    sim::SimServer* const named[] = {
        &backEnd.orderQuery(),         &backEnd.accountQuery(), &backEnd.marketData(), &backEnd.trade(),
        &backEnd.domesticMarketData(), &backEnd.risk(),         &backEnd.news(),       &backEnd.javaNews()};
    for (const sim::SimServer* server : named) {
        if (!server->waitForConnections(1))
            return failed("a server of the login reply was not connected");
    }
    return backEnd.trade().waitForRequests(3) || failed("the trade module did not read its greeting");
}

// ---- (a) order to order state --------------------------------------------------

// The first order's bytes on the wire are the floor's request.
bool sentAsExpected(const sim::TradeServer& trade)
{
    for (const sim::ClientMessage& m : trade.requests()) {
        if (m.code == sim::kPlaceOrder)
            return m.bytes == placeOrderRequest(0);
    }
    return false;
}

Latency libraryOrderRoundTrip(int rounds)
{
    sim::TradingBackEnd backEnd;
    if (!backEnd.start())
        return Latency();
    LoggedInHandle client(backEnd.login().port());
    if (!client.ok() || !servedByAll(backEnd))
        return Latency();
    const Contract contract = benchContract();
    const Order order = benchOrder();
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (!client.orderRoundTrip(i, contract, order))
            break;
        micros.push_back(secondsSince(start) * 1e6);
    }
    if (!sentAsExpected(backEnd.trade())) {
        failed("the library's order request differs from the floor's");
        return Latency();
    }
    return latencyOf(micros);
}

// The same request bytes to the same kind of server, answered by the same
// reply, read by a plain client that spins on its socket.
Latency spinningClientRoundTrip(const std::string& request, size_t replyBytes, int rounds)
{
    sim::TradeServer::Options options;
    options.greet = false;
    sim::TradeServer server(options);
    if (!server.start())
        return Latency();
    const int fd = sim::connectLoopback(server.port());
    if (fd == sim::kNoSocket)
        return Latency();
    const Latency l = plainSpinningClient(fd, request, replyBytes, rounds);
    sim::closeSocket(fd);
    return l;
}

// ---- (b) order ids ---------------------------------------------------------------

// KVEXGetOrderId(20) from a pool holding the 20 ids of the last reply; with
// poolShort an untimed call takes them first, so the timed one waits for the
// reply to its own request (or the untimed one's).
Latency libraryOrderIds(int rounds, bool poolShort)
{
    sim::TradingBackEnd backEnd;
    if (!backEnd.start())
        return Latency();
    LoggedInHandle client(backEnd.login().port());
    if (!client.ok() || !servedByAll(backEnd))
        return Latency();
    const Contract contract = benchContract();
    const Order order = benchOrder();
    std::vector<long> ids;
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        // Replies come in order: once this order's state is back, every id
        // asked for before it is in the pool.
        if (!client.orderRoundTrip(i, contract, order))
            break;
        if (poolShort)
            KVEXGetOrderId(client.handle(), kIdsPerCall, &ids);
        ids.clear();
        const Clock::time_point start = Clock::now();
        KVEXGetOrderId(client.handle(), kIdsPerCall, &ids);
        const double elapsed = secondsSince(start);
        if (ids.size() != static_cast<size_t>(kIdsPerCall))
            break;
        micros.push_back(elapsed * 1e6);
    }
    return latencyOf(micros);
}

// ---- (c) ticks per second ------------------------------------------------------

std::string tickStream(long long ticks)
{
    const std::string one = sim::marketDataReply(1, simContract(), sim::sampleTick(0));
    std::string stream;
    stream.reserve(one.size() * static_cast<size_t>(ticks));
    for (long long i = 0; i < ticks; ++i)
        stream += one;
    return stream;
}

double libraryTicksPerSecond(const std::string& stream, long long ticks)
{
    sim::TradingBackEnd backEnd;
    if (!backEnd.start())
        return 0;
    LoggedInHandle client(backEnd.login().port());
    if (!client.ok() || !servedByAll(backEnd))
        return 0;
    // The contract's exchange is one the second market-data server serves.
    sim::MarketDataServer& server = backEnd.domesticMarketData();
    Counters& counters = client.counters;
    counters.tickTarget.store(counters.ticks.load() + ticks);
    const int64_t start = nowNanos();
    std::thread sender([&] { server.sendStream(stream); });
    // The last tick's callback takes the time, so the waiting thread may
    // sleep long: waking often, it would take CPU from the worker it measures.
    int64_t end = 0;
    while ((end = counters.tickTargetNanos.load(std::memory_order_acquire)) == 0 && nowNanos() - start < 60e9)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sender.join();
    return end != 0 ? static_cast<double>(ticks) * 1e9 / static_cast<double>(end - start) : 0;
}

double copyFloorTicksPerSecond(const std::string& stream, long long ticks)
{
    sim::MarketDataServer server;
    if (!server.start())
        return 0;
    const double seconds = plainCopySeconds(server, stream);
    return seconds > 0 ? static_cast<double>(ticks) / seconds : 0;
}

// A plain decoder of the same bytes: straight little-endian copies into the
// records, no queue, no transactions.
class PlainTickDecoder : public PlainReader {
public:
    using PlainReader::PlainReader;

    void tick(Contract& c, double& price, int32_t& time, int32_t& volume)
    {
        skip(12); // version, code, tickId
        if (i32() >= 1)
            c.contractId = i32();
        text(c.symbol);
        text(c.secType);
        text(c.exchange);
        text(c.currency);
        text(c.localSymbol);
        copy(&price, 8);
        time = i32();
        volume = i32();
    }
};

// What the plain floors decode whole ticks into, and what they count.
struct PlainTicks {
    Contract contract;
    double price = 0;
    int32_t time = 0;
    int32_t volume = 0;
    long long decoded = 0;
    long long volumes = 0; // read, so that no field's decoding can be left out

    void decode(const char* data, size_t size)
    {
        PlainTickDecoder d(data, size);
        while (!d.atEnd()) {
            d.tick(contract, price, time, volume);
            volumes += volume + contract.symbol[0];
            ++decoded;
        }
    }
    bool complete(long long ticks) const { return decoded == ticks && volumes != 0; }
};

// Ticks through a plain socket, each decoded as whole ticks arrive: what a
// plain reader of the stream does, with no queue between socket and decoder.
double plainReaderTicksPerSecond(const std::string& stream, long long ticks, size_t tickBytes)
{
    sim::MarketDataServer server;
    if (!server.start())
        return 0;
    PlainTicks plain;
    const double seconds = plainReadSeconds(server, stream, [&](const char* data, size_t size) {
        const size_t whole = size / tickBytes * tickBytes; // every tick of the stream is alike
        plain.decode(data, whole);
        return whole;
    });
    return seconds > 0 && plain.complete(ticks) ? static_cast<double>(ticks) / seconds : 0;
}

double plainDecoderTicksPerSecond(const std::string& stream, long long ticks)
{
    PlainTicks plain;
    const Clock::time_point start = Clock::now();
    plain.decode(stream.data(), stream.size());
    const double seconds = secondsSince(start);
    return plain.complete(ticks) ? static_cast<double>(ticks) / seconds : 0;
}

// The handle's own work per tick: its market-data module's dispatcher, fed
// one receive step of whole ticks at a time from memory, into the handle's
// callback, as the poll loop hands them over once a receive step is done.
// Steps of a receive's size, so that bytes and decoder stay in the cache,
// as they do behind a socket.
std::string receiveStep(const std::string& stream, size_t tickBytes)
{
    const size_t stepBytes = static_cast<size_t>(MessageConnection<KVEXDataMarket>::kQueueBytes - 1);
    return stream.substr(0, stepBytes / tickBytes * tickBytes);
}

// How many times a step is fed so that about `ticks` ticks go through.
struct StepFeed {
    long long perStep;
    long long steps;
    StepFeed(const std::string& step, size_t tickBytes, long long ticks)
        : perStep(static_cast<long long>(step.size() / tickBytes)),
          steps(std::max(1LL, ticks / perStep))
    {
    }
    long long ticks() const { return steps * perStep; }
};

double dispatcherTicksPerSecond(const std::string& step, size_t tickBytes, long long ticks)
{
    KVEXHandle* const h = kvex::HandleServices::create();
    Counters counters;
    h->userData = &counters;
    h->callbacks.marketData = &onMarketData;
    KVEXDataMarket& module = *h->domesticDataMarketModule;
    RingQueue& queue = *module.socket()->recvQueue();
    const StepFeed feed(step, tickBytes, ticks);
    const Clock::time_point start = Clock::now();
    for (long long i = 0; i < feed.steps; ++i) {
        {
            RingQueueTransaction transaction(queue);
            transaction.commitIf(queue.write(step.data(), static_cast<int>(step.size())));
        }
        module.onReceiveAll();
    }
    const double seconds = secondsSince(start);
    kvex::HandleServices::destroy(h);
    return counters.ticks.load() == feed.ticks() ? static_cast<double>(feed.ticks()) / seconds : 0;
}

// The plain decoder of the same steps, each copied first as the ring is.
double plainStepTicksPerSecond(const std::string& step, size_t tickBytes, long long ticks)
{
    const StepFeed feed(step, tickBytes, ticks);
    std::vector<char> buffer(step.size());
    PlainTicks plain;
    const Clock::time_point start = Clock::now();
    for (long long i = 0; i < feed.steps; ++i) {
        std::memcpy(buffer.data(), step.data(), step.size());
        plain.decode(buffer.data(), buffer.size());
    }
    const double seconds = secondsSince(start);
    return plain.complete(feed.ticks()) ? static_cast<double>(feed.ticks()) / seconds : 0;
}

// ---- (d) an idle handle ------------------------------------------------------------

// The lines kvex_sim_server prints: its ports, then one per heartbeat the
// login server receives (with --heartbeats).
const char* const kLastPortLine = "UPDATE";
const char* const kHeartbeatLine = "HEARTBEAT";

struct IdleRun {
    double betweenBeats = -1; // share of one core: with the handle minus without
    double overBeats = -1;
    int beats = 0; // heartbeats the login server received over the long window
};

IdleRun idleHandle(double seconds)
{
    IdleRun run;
    SimProgram backEnd(KVEX_SIM_SERVER, {"--news", "1", "--heartbeats"}, kLastPortLine);
    if (!backEnd.ok()) {
        failed("kvex_sim_server did not start (" KVEX_SIM_SERVER ")");
        return run;
    }
    const double without = quietestShareWhileIdle(1.0, 2);
    LoggedInHandle client(backEnd.port("LOGIN"));
    if (!client.ok() || !client.everyServerAnswers())
        return run;
    // Wait for the next beat, let its reply be read, and measure before the
    // one after it.
    if (!backEnd.waitForLines(kHeartbeatLine, backEnd.lines(kHeartbeatLine) + 1, 5000)) {
        failed("no heartbeat reached the login server");
        return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.betweenBeats = cpuShareWhileIdle(kBetweenBeatsSeconds) - without;
    const int before = backEnd.lines(kHeartbeatLine);
    run.overBeats = cpuShareWhileIdle(seconds) - without;
    run.beats = backEnd.lines(kHeartbeatLine) - before;
    return run;
}

// ---- (e) a steady stream -------------------------------------------------------------

// The back-end as a program of its own that follows a subscription of
// kStreamTicker by `rate` ticks a second.
std::vector<std::string> streamingBackEnd(int rate)
{
    return {"--news", "1", "--stream", std::to_string(kStreamTicker), std::to_string(rate)};
}

// The subscription a plain reader sends: the library's bytes for the same
// contract, written with the simulated back-end's own writer.
std::string streamSubscription()
{
    sim::ByteWriter w;
    w.i32(1).i32(sim::kSubscribeMarketData).i32(kStreamTicker);
    sim::writeContract(w, simContract());
    return w.bytes();
}

// Shares of one core, this process's CPU minus its own with neither reader.
StreamRun streamCpu(int rate, double seconds)
{
    StreamRun run;
    SimProgram backEnd(KVEX_SIM_SERVER, streamingBackEnd(rate), kLastPortLine);
    if (!backEnd.ok()) {
        failed("kvex_sim_server did not start (" KVEX_SIM_SERVER ")");
        return run;
    }
    const double without = quietestShareWhileIdle(0.5, 3);
    const double tickBytes =
        static_cast<double>(sim::marketDataReply(kStreamTicker, simContract(), sim::sampleTick(0)).size());
    {
        PlainStreamReader reader(backEnd.port("DOMESTIC_MARKET_DATA"), streamSubscription());
        if (!reader.ok() || !sleepUntil([&] { return reader.bytes() > 0; }, 5)) {
            failed("the plain reader received no streamed tick");
            return run;
        }
        settleStream();
        const StreamShare share = measureStream(seconds, [&] { return reader.bytes(); });
        run.plain = share.cpu - without;
        run.plainReceived = share.perSecond / tickBytes;
    }
    LoggedInHandle client(backEnd.port("LOGIN"));
    if (!client.ok() || !client.everyServerAnswers() || !client.subscribeStream())
        return run;
    settleStream();
    const StreamShare share = measureStream(seconds, [&] { return client.counters.ticks.load(); });
    run.handle = share.cpu - without;
    run.handleReceived = share.perSecond;
    return run;
}

// ---- (f) order to order state under load ----------------------------------------------

struct LoadedRun {
    Latency unloaded;
    Latency loaded;
    Latency plainLoaded;  // a plain spinning client under the same load
    double loadTicks = 0; // per second and loading handle, over the loaded round trips
};

// The order round trips of one handle, each timed from the call to its
// callback.
Latency timedOrderRoundTrips(LoggedInHandle& client, int firstId, int rounds)
{
    const Contract contract = benchContract();
    const Order order = benchOrder();
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const double m = client.timedOrderRoundTripMicros(firstId + i, contract, order);
        if (m < 0) {
            failed("an order state did not come");
            return Latency();
        }
        micros.push_back(m);
    }
    return latencyOf(micros);
}

// A plain client that spins on its own connection to the trade server of the
// back-end program: it reads the greeting, then orders as the floor of (a).
Latency plainLoadedRoundTrips(uint16_t tradePort, int rounds)
{
    const int fd = sim::connectLoopback(tradePort);
    if (fd == sim::kNoSocket)
        return Latency();
    std::vector<char> buffer(4096);
    const size_t greetingBytes = sim::greeting().size();
    Latency l;
    if (receiveAll(fd, buffer, greetingBytes, false) == greetingBytes)
        l = plainSpinningClient(fd, placeOrderRequest(7), orderStateReplyBytes(), rounds);
    sim::closeSocket(fd);
    return l;
}

LoadedRun loadedOrderRoundTrip(int rounds)
{
    LoadedRun run;
    SimProgram backEnd(KVEX_SIM_SERVER, streamingBackEnd(kLoadRate), kLastPortLine);
    if (!backEnd.ok()) {
        failed("kvex_sim_server did not start (" KVEX_SIM_SERVER ")");
        return run;
    }
    LoggedInHandle client(backEnd.port("LOGIN"));
    if (!client.ok() || !client.everyServerAnswers())
        return run;
    settleStream();
    run.unloaded = timedOrderRoundTrips(client, 100, rounds);
    std::vector<std::unique_ptr<LoggedInHandle>> load;
    for (int i = 0; i < kLoadHandles; ++i) {
        load.push_back(std::make_unique<LoggedInHandle>(backEnd.port("LOGIN")));
        if (!load.back()->ok() || !load.back()->everyServerAnswers() || !load.back()->subscribeStream())
            return run;
    }
    const auto loadTicks = [&] {
        long long ticks = 0;
        for (const auto& handle : load)
            ticks += handle->counters.ticks.load();
        return ticks;
    };
    settleStream();
    const long long ticksBefore = loadTicks();
    const Clock::time_point start = Clock::now();
    run.loaded = timedOrderRoundTrips(client, 100 + rounds, rounds);
    run.loadTicks = static_cast<double>(loadTicks() - ticksBefore) / secondsSince(start) / kLoadHandles;
    run.plainLoaded = plainLoadedRoundTrips(backEnd.port("TRADE"), rounds);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    const long long ticks = argc > 3 ? std::atoll(argv[3]) : 2000000;
    const double idleSeconds = std::max(6.0, argc > 4 ? std::atof(argv[4]) : 8.0);
    const std::string sections = argc > 5 ? argv[5] : "abcdef";
    const double streamSeconds = std::max(0.5, argc > 6 ? std::atof(argv[6]) : 2.0);
    const auto wanted = [&](char section) { return sections.find(section) != std::string::npos; };
    const auto runsOf = [&](char section) { return wanted(section) ? runs : 0; };

    const std::string orderRequest = placeOrderRequest(7);
    const size_t orderReplyBytes = orderStateReplyBytes();
    const std::string idRequest = orderIdRequest();
    const size_t idReplyBytes = orderIdReplyBytes();

    // (a)
    if (wanted('a'))
        libraryOrderRoundTrip(rounds / 10); // warm-up
    const LatencySpread orders = repeatLatency(runsOf('a'), [&] { return libraryOrderRoundTrip(rounds); });
    const LatencySpread ordersClient =
        repeatLatency(runsOf('a'), [&] { return spinningClientRoundTrip(orderRequest, orderReplyBytes, rounds); });
    const LatencySpread ordersSpinning =
        repeatLatency(runsOf('a'), [&] { return plainPingPong(orderRequest.size(), orderReplyBytes, rounds, true); });
    const LatencySpread ordersBlocking =
        repeatLatency(runsOf('a'), [&] { return plainPingPong(orderRequest.size(), orderReplyBytes, rounds, false); });

    // (b)
    const LatencySpread idsShort = repeatLatency(runsOf('b'), [&] { return libraryOrderIds(kShortPoolRounds, true); });
    const LatencySpread idsPooled = repeatLatency(runsOf('b'), [&] { return libraryOrderIds(rounds, false); });
    const LatencySpread idsClient =
        repeatLatency(runsOf('b'), [&] { return spinningClientRoundTrip(idRequest, idReplyBytes, rounds); });
    const LatencySpread idsSpinning =
        repeatLatency(runsOf('b'), [&] { return plainPingPong(idRequest.size(), idReplyBytes, rounds, true); });

    // (c)
    const std::string stream = wanted('c') ? tickStream(ticks) : std::string();
    if (wanted('c'))
        libraryTicksPerSecond(stream.substr(0, stream.size() / 10), ticks / 10); // warm-up
    // The handle and the plain reader take turns, each first in every other
    // pair, so that the two runs of a pair see the machine alike; the ratio
    // is the median of the pairs' own.
    const size_t tickBytes = sim::marketDataReply(1, simContract(), sim::sampleTick(0)).size();
    std::vector<double> handleTicks, readerTicks, tickRatios;
    for (int i = 0; i < runsOf('c'); ++i) {
        double handle = 0;
        double reader = 0;
        if (i % 2 == 0) {
            handle = libraryTicksPerSecond(stream, ticks);
            reader = plainReaderTicksPerSecond(stream, ticks, tickBytes);
        } else {
            reader = plainReaderTicksPerSecond(stream, ticks, tickBytes);
            handle = libraryTicksPerSecond(stream, ticks);
        }
        handleTicks.push_back(handle);
        readerTicks.push_back(reader);
        if (handle > 0 && reader > 0)
            tickRatios.push_back(handle / reader);
    }
    const Spread tickRate = spreadOf(handleTicks);
    const Spread tickReaderFloor = spreadOf(readerTicks);
    const Spread tickRatio = spreadOf(tickRatios);
    const Spread tickCopyFloor = repeat(runsOf('c'), [&] { return copyFloorTicksPerSecond(stream, ticks); });
    const Spread tickDecodeFloor = repeat(runsOf('c'), [&] { return plainDecoderTicksPerSecond(stream, ticks); });
    const std::string step = wanted('c') ? receiveStep(stream, tickBytes) : std::string();
    const Spread dispatcherTicks =
        repeat(runsOf('c'), [&] { return dispatcherTicksPerSecond(step, tickBytes, ticks); });
    const Spread plainStepTicks = repeat(runsOf('c'), [&] { return plainStepTicksPerSecond(step, tickBytes, ticks); });

    // (d)
    std::vector<double> between;
    std::vector<double> over;
    int fewestBeats = 0;
    for (int i = 0; i < (wanted('d') ? std::min(runs, 3) : 0); ++i) {
        const IdleRun run = idleHandle(idleSeconds);
        between.push_back(run.betweenBeats);
        over.push_back(run.overBeats);
        fewestBeats = i == 0 ? run.beats : std::min(fewestBeats, run.beats);
    }
    const Spread idleBetween = spreadOf(between);
    const Spread idleOver = spreadOf(over);

    // (e): every run measures the plain reader and the handle against one
    // back-end, so their ratio is of one run. A run that failed is left out.
    const int streamRuns = wanted('e') ? std::min(runs, 3) : 0;
    const std::vector<RateFigures> rates =
        streamFigures(std::vector<int>(std::begin(kStreamRates), std::end(kStreamRates)), streamRuns,
                      [&](int rate) { return streamCpu(rate, streamSeconds); });

    // (f): unloaded and loaded in one run, against one back-end. A run that
    // failed is left out.
    std::vector<double> unloadedMedian, unloadedP99, loadedMedian, loadedP99, plainMedian, plainP99, loadRatios,
        loadTicks;
    for (int i = 0; i < (wanted('f') ? std::min(runs, 3) : 0); ++i) {
        const LoadedRun run = loadedOrderRoundTrip(rounds);
        if (run.unloaded.median <= 0 || run.loaded.median <= 0 || run.plainLoaded.median <= 0)
            continue; // said on stderr
        unloadedMedian.push_back(run.unloaded.median);
        unloadedP99.push_back(run.unloaded.p99);
        loadedMedian.push_back(run.loaded.median);
        loadedP99.push_back(run.loaded.p99);
        plainMedian.push_back(run.plainLoaded.median);
        plainP99.push_back(run.plainLoaded.p99);
        loadRatios.push_back(ratio(run.loaded.median, run.unloaded.median));
        loadTicks.push_back(run.loadTicks);
    }
    const LatencySpread unloadedOrders{spreadOf(unloadedMedian), spreadOf(unloadedP99)};
    const LatencySpread loadedOrders{spreadOf(loadedMedian), spreadOf(loadedP99)};
    const LatencySpread plainLoadedOrders{spreadOf(plainMedian), spreadOf(plainP99)};
    const Spread loadRatio = spreadOf(loadRatios);

    if (wanted('a')) {
        std::printf("\n(a) KVEXPlaceOrder to its orderState callback, %d round trips per run "
                    "(%zu-byte request, %zu-byte reply)\n",
                    rounds, orderRequest.size(), orderReplyBytes);
        printLatency("kvex handle", orders);
        printLatency("plain spinning client, same server", ordersClient);
        printLatency("plain ping-pong, both ends spinning", ordersSpinning);
        printLatency("plain ping-pong, both ends blocking", ordersBlocking);
        printRatio("handle / spinning client, median", ratio(orders.median.median, ordersClient.median.median),
                   "(target <= 1.5)");
        printRatio("handle / spinning client, p99", ratio(orders.p99.median, ordersClient.p99.median), "");
        printRatio("handle / spinning ping-pong, median", ratio(orders.median.median, ordersSpinning.median.median),
                   "");
    }

    if (wanted('b')) {
        std::printf("\n(b) KVEXGetOrderId(%d) (%zu-byte request, %zu-byte reply)\n", kIdsPerCall, idRequest.size(),
                    idReplyBytes);
        printLatency("pool short: waits for the reply", idsShort);
        printLatency("20 ids already pooled", idsPooled);
        printLatency("plain spinning client, same server", idsClient);
        printLatency("plain ping-pong, both ends spinning", idsSpinning);
        printRatio("pool short / spinning client, median", ratio(idsShort.median.median, idsClient.median.median),
                   "(the pool is polled every 100 ms)");
        printRatio("pooled / spinning client, median", ratio(idsPooled.median.median, idsClient.median.median), "");
    }

    if (wanted('c')) {
        const std::string tick = sim::marketDataReply(1, simContract(), sim::sampleTick(0));
        std::printf("\n(c) market-data ticks per second, %lld ticks of %zu bytes (%.1f MB)\n", ticks, tick.size(),
                    static_cast<double>(tick.size()) * static_cast<double>(ticks) / 1e6);
        printFigure("kvex handle", tickRate, "ticks/s");
        printFigure("copy floor (plain socket, same bytes)", tickCopyFloor, "ticks/s");
        printFigure("plain reader (socket, decodes as they come)", tickReaderFloor, "ticks/s");
        printFigure("plain decoder of the same bytes", tickDecodeFloor, "ticks/s");
        printRatio("handle / copy floor", ratio(tickRate.median, tickCopyFloor.median), "");
        printRatio("handle / plain reader, run by run", tickRatio, "(target >= 0.9)");
        printRatio("handle / plain decoder", ratio(tickRate.median, tickDecodeFloor.median), "");
        std::printf("    without the socket: receive steps of %zu bytes from memory\n", step.size());
        printFigure("kvex dispatcher, into the callback", dispatcherTicks, "ticks/s");
        printFigure("plain decoder", plainStepTicks, "ticks/s");
        printRatio("dispatcher / plain decoder", ratio(dispatcherTicks.median, plainStepTicks.median), "");
    }

    if (wanted('d')) {
        std::printf("\n(d) an idle handle: eleven modules, every server of the login reply connected, the back-end\n"
                    "    in a process of its own; with the handle minus without\n");
        printFigure("CPU per second between two heartbeats", idleBetween, "");
        printRatio("as a percentage of one core", idleBetween.median * 100, "(target < 0.1)");
        char label[64];
        std::snprintf(label, sizeof label, "CPU per second over %.0f s (%d+ heartbeats)", idleSeconds, fewestBeats);
        printFigure(label, idleOver, "");
        printRatio("as a percentage of one core", idleOver.median * 100, "(target < 0.1)");
    }

    if (wanted('e')) {
        std::printf("\n(e) one handle receiving a steady stream of ticks (market data 19, %zu bytes), beside a plain\n"
                    "    blocking reader of the same stream (it waits for readability, receives, decodes nothing);\n"
                    "    the back-end in a process of its own; this process's CPU per second over %.1f s, minus its\n"
                    "    own with neither, as a percentage of one core; %d runs a rate\n"
                    "    (a run that failed is left out, and said on stderr)\n",
                    tickBytes, streamSeconds, streamRuns);
        printCpus();
        printStreamFigures(rates, "ticks", "kvex handle");
    }

    if (wanted('f')) {
        std::printf("\n(f) KVEXPlaceOrder to its orderState callback (timed to the callback; the caller spins), %d\n"
                    "    round trips per run, with %d other handles each receiving %d ticks/s and with none, in one\n"
                    "    run against one back-end in a process of its own; %d runs (a run that failed is left out,\n"
                    "    and said on stderr)\n",
                    rounds, kLoadHandles, kLoadRate, static_cast<int>(loadRatios.size()));
        printCpus();
        printLatency("kvex handle, no other handles", unloadedOrders);
        char label[64];
        std::snprintf(label, sizeof label, "kvex handle, %d handles at %d ticks/s", kLoadHandles, kLoadRate);
        printLatency(label, loadedOrders);
        printLatency("plain spinning client, same load", plainLoadedOrders);
        printFigure("ticks delivered per loading handle", spreadOf(loadTicks), "ticks/s");
        printRatio("loaded / unloaded, median", loadRatio, "(target <= 1.5)");
        printRatio("loaded p99, ms", loadedOrders.p99.median / 1000, "(target <= 0.25)");
        printRatio("loaded / plain client under load, median",
                   ratio(loadedOrders.median.median, plainLoadedOrders.median.median), "");
    }

    const bool ok = (!wanted('a') || (orders.median.median > 0 && ordersClient.median.median > 0)) &&
                    (!wanted('b') || (idsShort.median.median > 0 && idsPooled.median.median > 0)) &&
                    (!wanted('c') || (tickRate.median > 0 && tickCopyFloor.median > 0 && tickDecodeFloor.median > 0)) &&
                    (!wanted('d') || (idleBetween.median >= -0.01 && idleOver.median >= -0.01)) &&
                    (!wanted('e') || std::all_of(rates.begin(), rates.end(),
                                                 [](const RateFigures& r) {
                                                     return r.handleReceived.median > 0 && r.plainReceived.median > 0;
                                                 })) &&
                    (!wanted('f') || (unloadedOrders.median.median > 0 && loadedOrders.median.median > 0));
    return ok ? 0 : 1;
}
