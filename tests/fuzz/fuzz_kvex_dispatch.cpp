// Feeds arbitrary bytes to the receive queue of one trading module, chosen by
// the first byte, and runs its dispatcher as the poll loop does, until it
// returns false. Whatever arrives: nothing crashes, every call that returns
// true has consumed bytes, a call that returns false leaves the queue exactly
// as it was (unless it read the connection's greeting), and every record a
// handler reports holds terminated texts.
#include "tests/fuzz/TradingRecordChecks.h"
#include "framework/base/RingQueue.h"
#include "kvex/EWrapper.h"
#include "kvex/batch/KVEXImp.h"
#include "kvex/modules/KVEXDataMarket.h"
#include "kvex/modules/KVEXJava2C.h"
#include "kvex/modules/KVEXLogin.h"
#include "kvex/modules/KVEXNews.h"
#include "kvex/modules/KVEXQuery.h"
#include "kvex/modules/KVEXRisk.h"
#include "kvex/modules/KVEXSymbol.h"
#include "kvex/modules/KVEXTrade.h"
#include "kvex/modules/KVEXUpdate.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kQueueSize = 49152;

// The events the handlers raise, checked and dropped.
class CheckingWrapper : public kvex::EWrapper {
public:
    void connected() override {}
    void disconnected() override {}
    void disconnectAll() override {}
    void level1Data(int, const Contract& contract, const std::vector<Level1Value>& values) override
    {
        check(contract);
        for (const Level1Value& v : values)
            check(v);
    }
    void reserved5(void*, void*, void*) override {}
    void reserved6(void*) override {}
    void orderIds(const std::vector<int32_t>&) override {}
    void marketDepth(int, const Contract& contract, std::string, int, double, int, int) override { check(contract); }
    void reserved9(void*) override {}
    void reserved10(int, void*) override {}
    void reserved11(int, int, double) override {}
    void reserved12(int) override {}
    void reserved13(int, void*) override {}
    void loginResult(int, int, const std::vector<AddressInfo>&, const std::vector<Authority>&) override {}
    void accountInfo(int, const AccountInfo* info) override { CHECK(info != nullptr); }
    void historicalData(int, const std::string&, double, double, double, double, int, int) override {}
    void error(int, int, const std::string&) override {}
    void orderState(int, const Order& order, const OrderState&, const Contract& contract) override
    {
        check(order);
        check(contract);
    }
    void orderList(const std::vector<OrderList>& list) override { checkAll(list); }
    void reserved20(void*, void*, int, int, double, double, double, double, double) override {}
    void portfolio(const std::vector<PositionStruct>& list) override
    {
        for (const PositionStruct& p : list)
            check(p);
    }
    void marketData(int, const Contract& contract, double, int64_t time, int) override
    {
        check(contract);
        CHECK(time >= INT32_MIN && time <= INT32_MAX);
    }
    void newsBulletin(int, const std::string&, const std::string&) override {}
    void infoMessage(const std::string&) override {}
    void dayPlacedOrders(int, const std::vector<OrderList>& list, int) override { checkAll(list); }
    void dayFilledOrders(int, const std::vector<OrderList>& list, int) override { checkAll(list); }
    void historyPlacedOrders(int, const std::vector<OrderList>& list, int) override { checkAll(list); }
    void historyFilledOrders(int, const std::vector<OrderList>& list, int) override { checkAll(list); }
    void deliveryOrders(int, const std::vector<DeliveryOrderStruct>&, int) override {}
    void rqPos(int, std::vector<RQPostionStruct> list, int) override
    {
        for (const RQPostionStruct& r : list)
            CHECK(r.intField0 == 0);
    }
    void riskNotice(int, std::string, std::string, int) override {}
    void riskParam(int, double) override {}
    void fee(const FeeInfo* fee) override { CHECK(fee != nullptr); }
    void reserved34() override {}
    void updateVersion(const std::string&) override {}
    void symbolList(std::vector<SymbolStruct>, int) override {}
    void statement(std::string, std::string, std::string, int) override {}
    void userAccountState(int, int) override {}
    void news(std::string, std::string, std::string, std::string) override {}
    void profitList(int, const std::vector<ProfitStruct>& list, int) override
    {
        for (const ProfitStruct& p : list)
            check(p);
    }
    KVEXHandle* handle() override { return nullptr; }

private:
    static void checkAll(const std::vector<OrderList>& list)
    {
        for (const OrderList& o : list)
            check(o);
    }
};

// A module whose connection starts anew for every input: its greeting, if
// it reads one, is to be read again.
template <class Module>
class Fresh : public Module {
public:
    using Module::Module;
    void newConnection() { this->forgetGreeting(); }
};

// The batch client implements only part of EClient.
class FuzzClient : public KVEXImp {
public:
    using KVEXImp::KVEXImp;
    void newConnection() { forgetGreeting(); }
    bool connect(const char*, int) override { return false; }
    void reserved3() override {}
    void reserved4() override {}
    void reserved5() override {}
    void reserved6() override {}
    void reserved7() override {}
    void reserved8() override {}
    void reserved9() override {}
    void reserved10() override {}
    void reserved11() override {}
    void reserved12() override {}
    void reserved14() override {}
    void reserved16() override {}
};

// One of each module, built once: each starts the workers of its engine.
struct Modules {
    Modules()
    {
        login.endHeartbeat(); // a login reply would start it
    }
    CheckingWrapper wrapper;
    Fresh<KVEXLogin> login{&wrapper};
    Fresh<KVEXTrade> trade{&wrapper, 0};
    KVEXDataMarket marketData{&wrapper, 0};
    KVEXQuery query{&wrapper, 1};
    KVEXRisk risk{&wrapper};
    KVEXSymbol symbol{&wrapper};
    KVEXUpdate update{&wrapper};
    KVEXNews news{&wrapper};
    KVEXJava2C javaNews{&wrapper};
    FuzzClient client{&wrapper};
};

Modules& modules()
{
    static Modules* const all = new Modules; // reachable to the end, never torn down
    return *all;
}

void empty(RingQueue& queue)
{
    RingQueueTransaction transaction(queue);
    queue.reset();
    transaction.commitIf(true);
}

std::vector<uint8_t> contents(RingQueue& queue)
{
    RingQueueTransaction look(queue); // rolled back: nothing is taken
    const RingQueue::Pieces p = queue.stored(queue.usedBytes());
    std::vector<uint8_t> out(p.first, p.first + p.firstLen);
    out.insert(out.end(), p.second, p.second + p.secondLen);
    return out;
}

// The greeting of the modules that expect one, so that inputs reach their
// handlers without having to find it.
std::vector<uint8_t> greeting()
{
    const uint8_t bytes[] = {1, 0, 0, 0, 1, 0, 0, 0, 't', 1, 0, 0, 0, 'r'};
    return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

template <class Module>
void dispatch(Module& module, const uint8_t* data, size_t size, bool greeted)
{
    RingQueue& queue = *module.socket()->recvQueue();
    empty(queue);
    empty(*module.socket()->sendQueue()); // what handlers queued last time
    std::vector<uint8_t> input = greeted ? greeting() : std::vector<uint8_t>();
    input.insert(input.end(), data, data + size);
    if (input.size() > static_cast<size_t>(kQueueSize - 1))
        input.resize(static_cast<size_t>(kQueueSize - 1));
    {
        RingQueueTransaction feed(queue);
        feed.commitIf(queue.write(input.data(), static_cast<int>(input.size())));
    }
    CHECK(queue.usedBytes() == static_cast<int>(input.size()));

    for (;;) {
        const std::vector<uint8_t> before = contents(queue);
        const RingQueue::Mark mark = queue.mark();
        const bool greetedBefore = module.greeted();
        if (module.onReceive()) {
            CHECK(queue.mark() != mark); // it went forward
            continue;
        }
        if (!greetedBefore && module.greeted())
            continue; // it read the greeting and waits for more bytes
        CHECK(queue.mark() == mark);
        CHECK(contents(queue) == before);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;
    Modules& m = modules();
    // A greeting first, for the modules that read one, on every other input.
    const bool greeted = (selector / 10) % 2 == 1;
    switch (selector % 10) {
    case 0:
        m.login.newConnection();
        dispatch(m.login, data, size, greeted);
        break;
    case 1:
        m.trade.newConnection();
        dispatch(m.trade, data, size, greeted);
        break;
    case 2: dispatch(m.marketData, data, size, false); break;
    case 3: dispatch(m.query, data, size, false); break;
    case 4: dispatch(m.risk, data, size, false); break;
    case 5: dispatch(m.symbol, data, size, false); break;
    case 6: dispatch(m.update, data, size, false); break;
    case 7: dispatch(m.news, data, size, false); break;
    case 8: dispatch(m.javaNews, data, size, false); break;
    default:
        m.client.newConnection();
        dispatch(m.client, data, size, greeted);
        break;
    }
    return 0;
}
