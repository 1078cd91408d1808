#pragma once
// The event sink of one trading handle: forwards every slot to its entry of
// the handle's KVEXCallbacks, and keeps the pool of order ids that
// KVEXGetOrderId drains.
#include "kvex/ConnectTickets.h"
#include "kvex/EWrapper.h"
#include "kvex/HandleGate.h"
#include "kvex/KVEXCallbacks.h"
#include "kvex/KVEXHandle.h"
#include "kvex/OrderIdPool.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KVEXHandle;

class KVEXWrapper : public kvex::EWrapper {
public:
    KVEXWrapper() = default;
    ~KVEXWrapper() override = default;

    // Null detaches the wrapper: from then on no slot reaches a handle, and
    // the call returns once no slot is still running on another thread.
    void setHandle(KVEXHandle* handle);
    // Every way from the library's threads to the handle goes through it.
    HandleGate& gate() { return m_gate; }
    // The disconnect pass of the handle: true for the one caller that may
    // run it now; a second entrant, on any thread, gets false.
    bool beginDisconnectPass() { return !m_inDisconnectPass.exchange(true); }
    void endDisconnectPass() { m_inDisconnectPass = false; }
    // Which of the handle's connection tasks may still connect.
    kvex::ConnectTickets& connectTickets() { return m_connectTickets; }
    // The handle's destruction begins, before it waits for what runs inside
    // the handle: no connection task connects any more, and a KVEXGetOrderId
    // waiting for ids gives up at its next look.
    void beginDestruction();

    // Waits, up to 100 times 100 ms, until the pool holds at least n ids, then
    // appends the oldest n to *out (not cleared first). On time-out, and for a
    // negative n, nothing moves and the pool keeps its ids.
    void getOrderIds(int n, std::vector<int32_t>* out);
    void getOrderIds(int n, std::vector<long>* out);

    void connected() override;
    void disconnected() override;
    void disconnectAll() override;
    void level1Data(int tickId, const Contract& contract, const std::vector<Level1Value>& level1Vector) override;
    void reserved5(void*, void*, void*) override {}
    void reserved6(void*) override {}
    void orderIds(const std::vector<int32_t>& orderIds) override;
    void marketDepth(int tickerId, const Contract& contract, std::string marketMaker, int side, double price, int size,
                     int checksum) override;
    void reserved9(void*) override {}
    void reserved10(int, void*) override {}
    void reserved11(int, int, double) override {}
    void reserved12(int) override {}
    void reserved13(int, void*) override {}
    void loginResult(int userId, int loginCode, const std::vector<AddressInfo>& loginMessage,
                     const std::vector<Authority>& authority) override;
    void accountInfo(int tickerId, const AccountInfo* info) override;
    void historicalData(int, const std::string&, double, double, double, double, int, int) override {}
    void error(int id, int code, const std::string& message) override;
    void orderState(int tickerId, const Order& order, const OrderState& state, const Contract& contract) override;
    void orderList(const std::vector<OrderList>& orderList) override;
    void reserved20(void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4, double d5) override;
    void portfolio(const std::vector<PositionStruct>& positionList) override;
    void marketData(int tickId, const Contract& contract, double price, int64_t time, int volume) override;
    void newsBulletin(int, const std::string&, const std::string&) override {}
    void infoMessage(const std::string& info) override;
    void dayPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) override;
    void dayFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) override;
    void historyPlacedOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) override;
    void historyFilledOrders(int tickId, const std::vector<OrderList>& orderList, int sendFlag) override;
    void deliveryOrders(int tickId, const std::vector<DeliveryOrderStruct>& deliverOrderList, int sendFlag) override;
    void rqPos(int tickId, std::vector<RQPostionStruct> vec, int sendFlag) override;
    void riskNotice(int time, std::string title, std::string text, int secType) override;
    void riskParam(int type, double value) override;
    void fee(const FeeInfo* fee) override;
    void reserved34() override;
    void updateVersion(const std::string& versionNum) override;
    void symbolList(std::vector<SymbolStruct> vec, int sendFlag) override;
    void statement(std::string enStatement, std::string zhStatement, std::string type, int last) override;
    void userAccountState(int stateType, int secType) override;
    void news(std::string type, std::string title, std::string href, std::string time) override;
    void profitList(int tickId, const std::vector<ProfitStruct>& profitList, int sendFlag) override;
    KVEXHandle* handle() override;
    void newsFromJava(const std::string& text) override;
    void mtNewsFromJava(const std::string& text) override;
    void yjNewsFromJava(const std::string& text) override;

    virtual void reserved45(int) {}
    virtual void reserved46(int) {}
    virtual void reserved47(int, int, int) {}

private:
    // The attached handle, stayed in for the slot's whole call, and the entry
    // the slot calls; empty when the wrapper is detached or the entry null.
    template <typename Entry>
    class Target {
    public:
        Target(HandleGate& gate, Entry KVEXCallbacks::*slot)
            : m_use(gate),
              m_entry(m_use ? m_use->callbacks.*slot : nullptr)
        {
        }
        explicit operator bool() const { return m_entry != nullptr; }
        KVEXHandle* handle() const { return m_use.get(); }
        template <typename... Args>
        void operator()(Args&&... args) const
        {
            m_entry(m_use.get(), std::forward<Args>(args)...);
        }

    private:
        EventStay m_use;
        const Entry m_entry;
    };
    template <typename Entry>
    Target<Entry> target(Entry KVEXCallbacks::*slot)
    {
        return Target<Entry>(m_gate, slot);
    }
    // The slot's entry with these arguments, for the events that come by
    // the thousand a second. Inside a stay of this gate (the poll loop's,
    // for a whole receive step) the event leans on it as EventStay does, and
    // the entry is the last step, with nothing to undo after it; any other
    // event takes a stay of its own.
    template <typename Entry, typename... Args>
    void deliver(Entry KVEXCallbacks::*slot, Args... args)
    {
        if (!m_gate.innermostHere())
            return deliverInStay(slot, args...);
        KVEXHandle* const h = m_gate.peek();
        if (h == nullptr)
            return;
        if (const Entry entry = h->callbacks.*slot)
            entry(h, args...);
    }
    template <typename Entry, typename... Args>
    [[gnu::noinline]] void deliverInStay(Entry KVEXCallbacks::*slot, Args... args)
    {
        if (auto t = target(slot))
            t(args...);
    }

    // Detached by the handle's destruction while workers may still deliver
    // events; the handle is reached only through it.
    HandleGate m_gate;
    OrderIdPool m_orderIds;
    std::atomic<bool> m_inDisconnectPass{false};
    kvex::ConnectTickets m_connectTickets;
};
