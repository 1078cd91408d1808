#pragma once
// Records every callback of the trading handles bound to it with
// KVEXBindUserData: which entry, with what, on which thread, in order.
#include "kvex/kvex.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvextest {

// The entries of KVEXCallbacks, by their place in the table.
enum Entry : int {
    kError = 0,
    kReserved1,
    kConnected,
    kDisconnected,
    kLoginResult,
    kMarketDepth,
    kOrderState,
    kOrderList,
    kLevel1Data,
    kMarketData,
    kAccountInfo,
    kReserved20,
    kPortfolio,
    kInfoMessage,
    kDayFilledOrders,
    kDayPlacedOrders,
    kHistoryFilledOrders,
    kHistoryPlacedOrders,
    kDeliveryOrders,
    kRqPos,
    kRiskNotice,
    kRiskParam,
    kFee,
    kReserved34,
    kUpdateVersion,
    kSymbolList,
    kStatement,
    kUserAccountState,
    kNews,
    kProfitList,
    kNewsFromJava,
    kMTNewsFromJava,
    kYJNewsFromJava,
    kEntryCount
};

// What one callback delivered. Numbers, texts and records in the order the
// entry receives them; a list's size in count.
struct TradeEvent {
    int entry = -1;
    std::vector<int64_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;
    Contract contract;
    Order order;
    OrderState state;
    AccountInfo info;
    std::vector<Level1Value> level1;
    std::vector<OrderList> orders;
    std::vector<PositionStruct> positions;
    std::vector<DeliveryOrderStruct> deliveries;
    std::vector<RQPostionStruct> rqPositions;
    std::vector<ProfitStruct> profits;
    std::vector<SymbolStruct> symbols;
    size_t count = 0;
    std::thread::id thread;
};

class TradingRecorder {
public:
    static constexpr int kWaitMs = 10000;

    // Every entry set; with only some, the others left null.
    static KVEXCallbacks table();
    static KVEXCallbacks tableWith(std::initializer_list<Entry> entries);

    std::vector<TradeEvent> events() const;
    std::vector<TradeEvent> eventsOf(int entry) const;
    size_t count(int entry) const;
    bool waitFor(int entry, size_t n, int timeoutMs = kWaitMs) const;
    // Runs after every recorded callback of that entry, on the callback's
    // thread, with the handle.
    void onEntry(int entry, std::function<void(void* handle)> hook);

    // Called by the entries.
    void record(void* handle, TradeEvent event);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<TradeEvent> m_events;
    std::vector<std::function<void(void*)>> m_hooks = std::vector<std::function<void(void*)>>(kEntryCount);
};

} // namespace kvextest
