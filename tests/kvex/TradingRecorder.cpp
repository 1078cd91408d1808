#include "tests/kvex/TradingRecorder.h"

#include <chrono>
#include <cstring>

namespace kvextest {

namespace {

// The cast is unchecked: the handle's user data must be the address of a TradingRecorder, in place
// before the first callback and valid until the last one.
TradingRecorder& recorderOf(void* handle)
{
    return *static_cast<TradingRecorder*>(KVEXUserData(handle));
}

// Sets only the entry number; each callback fills the fields its arguments need and leaves the
// others as TradeEvent initialises them.
TradeEvent eventOf(int entry)
{
    TradeEvent e;
    e.entry = entry;
    return e;
}

void recordOn(void* h, TradeEvent e)
{
    recorderOf(h).record(h, std::move(e));
}

// Shared part of the callbacks that deliver a list with an id and a flag: ints[0] is the id,
// ints[1] the flag. The elements are copied by the caller, because each list type has its own
// field in TradeEvent.
template <typename List>
TradeEvent listEvent(int entry, int tickId, const List* list, int sendFlag)
{
    TradeEvent e = eventOf(entry);
    e.ints = {tickId, sendFlag};
    e.count = list != nullptr ? list->size() : 0;
    return e;
}

} // namespace

// The lambdas capture nothing, so they convert to plain function pointers and can reach the
// recorder only through the handle. What the pointer arguments refer to is copied into the event,
// since a test may read it long after the callback has returned.
KVEXCallbacks TradingRecorder::table()
{
    KVEXCallbacks cb;
    // A null message is stored as the text "(null)", because building a std::string from a null
    // pointer is undefined.
    cb.error = [](void* h, int id, int code, const char* message) {
        TradeEvent e = eventOf(kError);
        e.ints = {id, code};
        e.texts = {message != nullptr ? message : "(null)"};
        recordOn(h, std::move(e));
    };
    cb.reserved1 = [](void* h) { recordOn(h, eventOf(kReserved1)); };
    cb.connected = [](void* h) { recordOn(h, eventOf(kConnected)); };
    cb.disconnected = [](void* h) { recordOn(h, eventOf(kDisconnected)); };
    cb.loginResult = [](void* h, int userId, int loginCode, const char* text) {
        TradeEvent e = eventOf(kLoginResult);
        e.ints = {userId, loginCode};
        e.texts = {text};
        recordOn(h, std::move(e));
    };
    cb.marketDepth = [](void* h, int tickerId, const Contract* c, const char* marketMaker, int side, double price,
                        int size, int checksum) {
        TradeEvent e = eventOf(kMarketDepth);
        // The price goes to doubles, so size is ints[2] and checksum ints[3], not the positions
        // they have in the argument list.
        e.ints = {tickerId, side, size, checksum};
        e.doubles = {price};
        e.texts = {marketMaker};
        e.contract = *c;
        recordOn(h, std::move(e));
    };
    cb.orderState = [](void* h, int tickerId, const Order* o, const OrderState* s, const Contract* c) {
        TradeEvent e = eventOf(kOrderState);
        e.ints = {tickerId};
        e.order = *o;
        e.state = *s;
        e.contract = *c;
        recordOn(h, std::move(e));
    };
    cb.orderList = [](void* h, const std::vector<OrderList>* list) {
        TradeEvent e = eventOf(kOrderList);
        e.orders = *list;
        e.count = list->size();
        recordOn(h, std::move(e));
    };
    cb.level1Data = [](void* h, int tickId, const Contract* c, const Level1Value* values, int count) {
        TradeEvent e = eventOf(kLevel1Data);
        e.ints = {tickId};
        e.contract = *c;
        // Copies count elements from the array; a count of 0 leaves level1 empty.
        e.level1.assign(values, values + count);
        e.count = static_cast<size_t>(count);
        recordOn(h, std::move(e));
    };
    cb.marketData = [](void* h, int tickId, const Contract* c, double price, int64_t time, int volume) {
        TradeEvent e = eventOf(kMarketData);
        // Braces reject narrowing, so the elements of ints have to be wide enough for the 64-bit
        // time.
        e.ints = {tickId, time, volume};
        e.doubles = {price};
        e.contract = *c;
        recordOn(h, std::move(e));
    };
    cb.accountInfo = [](void* h, int tickerId, const AccountInfo* info) {
        TradeEvent e = eventOf(kAccountInfo);
        e.ints = {tickerId};
        e.info = *info;
        recordOn(h, std::move(e));
    };
    // Only the fact of the call is kept; the arguments are dropped.
    cb.reserved20 = [](void* h, void*, void*, int, int, double, double, double, double, double) {
        recordOn(h, eventOf(kReserved20));
    };
    cb.portfolio = [](void* h, const std::vector<PositionStruct>* list) {
        TradeEvent e = eventOf(kPortfolio);
        e.positions = *list;
        e.count = list->size();
        recordOn(h, std::move(e));
    };
    cb.infoMessage = [](void* h, int zero, const char* info) {
        TradeEvent e = eventOf(kInfoMessage);
        e.ints = {zero};
        e.texts = {info};
        recordOn(h, std::move(e));
    };
    cb.dayFilledOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
        TradeEvent e = listEvent(kDayFilledOrders, id, l, f);
        e.orders = *l;
        recordOn(h, std::move(e));
    };
    cb.dayPlacedOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
        TradeEvent e = listEvent(kDayPlacedOrders, id, l, f);
        e.orders = *l;
        recordOn(h, std::move(e));
    };
    cb.historyFilledOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
        TradeEvent e = listEvent(kHistoryFilledOrders, id, l, f);
        e.orders = *l;
        recordOn(h, std::move(e));
    };
    cb.historyPlacedOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
        TradeEvent e = listEvent(kHistoryPlacedOrders, id, l, f);
        e.orders = *l;
        recordOn(h, std::move(e));
    };
    cb.deliveryOrders = [](void* h, int id, const std::vector<DeliveryOrderStruct>* l, int f) {
        TradeEvent e = listEvent(kDeliveryOrders, id, l, f);
        e.deliveries = *l;
        recordOn(h, std::move(e));
    };
    // The list arrives non-const but is copied rather than moved from, so the sender's list stays
    // as it was.
    cb.rqPos = [](void* h, int id, std::vector<RQPostionStruct>* l, int f) {
        TradeEvent e = listEvent(kRqPos, id, l, f);
        e.rqPositions = *l;
        recordOn(h, std::move(e));
    };
    cb.riskNotice = [](void* h, int time, std::string title, std::string text, const std::string& secType) {
        TradeEvent e = eventOf(kRiskNotice);
        e.ints = {time};
        e.texts = {title, text, secType};
        recordOn(h, std::move(e));
    };
    cb.riskParam = [](void* h, int type, double value) {
        TradeEvent e = eventOf(kRiskParam);
        e.ints = {type};
        e.doubles = {value};
        recordOn(h, std::move(e));
    };
    cb.fee = [](void* h, const FeeInfo* fee) {
        TradeEvent e = eventOf(kFee);
        e.doubles = {fee->doubleField0, fee->doubleField1, fee->doubleField2, fee->doubleField3, fee->doubleField4};
        recordOn(h, std::move(e));
    };
    cb.reserved34 = [](void* h) { recordOn(h, eventOf(kReserved34)); };
    cb.updateVersion = [](void* h, const std::string& version) {
        TradeEvent e = eventOf(kUpdateVersion);
        e.texts = {version};
        recordOn(h, std::move(e));
    };
    cb.symbolList = [](void* h, std::vector<SymbolStruct>* l, int f) {
        TradeEvent e = eventOf(kSymbolList);
        // There is no id here, so the flag is ints[0], unlike in the events built by listEvent().
        e.ints = {f};
        e.symbols = *l;
        e.count = l->size();
        recordOn(h, std::move(e));
    };
    cb.statement = [](void* h, std::string en, std::string zh, std::string type, bool last) {
        TradeEvent e = eventOf(kStatement);
        // The bool is kept as 1 or 0 because the event stores it among its integers.
        e.ints = {last ? 1 : 0};
        e.texts = {en, zh, type};
        recordOn(h, std::move(e));
    };
    cb.userAccountState = [](void* h, int stateType, std::string secType) {
        TradeEvent e = eventOf(kUserAccountState);
        e.ints = {stateType};
        e.texts = {secType};
        recordOn(h, std::move(e));
    };
    cb.news = [](void* h, const char* type, const char* title, const char* href, const char* time) {
        TradeEvent e = eventOf(kNews);
        e.texts = {type, title, href, time};
        recordOn(h, std::move(e));
    };
    cb.profitList = [](void* h, int id, const std::vector<ProfitStruct>* l, int f) {
        TradeEvent e = listEvent(kProfitList, id, l, f);
        e.profits = *l;
        recordOn(h, std::move(e));
    };
    cb.newsFromJava = [](void* h, const char* text) {
        TradeEvent e = eventOf(kNewsFromJava);
        e.texts = {text};
        recordOn(h, std::move(e));
    };
    cb.mtNewsFromJava = [](void* h, const char* text) {
        TradeEvent e = eventOf(kMTNewsFromJava);
        e.texts = {text};
        recordOn(h, std::move(e));
    };
    cb.yjNewsFromJava = [](void* h, const char* text) {
        TradeEvent e = eventOf(kYJNewsFromJava);
        e.texts = {text};
        recordOn(h, std::move(e));
    };
    return cb;
}

// Builds a table holding just the named callbacks, with null in the other slots. An Entry value
// doubles as the slot index, so the enumerators must follow the order of the members in
// KVEXCallbacks: value 2 selects the third pointer.
KVEXCallbacks TradingRecorder::tableWith(std::initializer_list<Entry> entries)
{
    const KVEXCallbacks all = table();
    using Slot = void (*)();
    // Catches a callback added without a matching entry, or padding, by size alone; two swapped
    // members of equal size would still pass.
    static_assert(sizeof(KVEXCallbacks) == kEntryCount * sizeof(Slot), "the table is its entries");
    Slot from[kEntryCount];
    Slot to[kEntryCount] = {};
    // Copying bytes into an array lets slots be picked by index without naming members or reading
    // the struct through a pointer of another type.
    std::memcpy(from, &all, sizeof from);
    for (const Entry e : entries)
        to[e] = from[e];
    KVEXCallbacks some;
    // Overwrites the whole struct, so whatever its default initialisation put there does not
    // survive.
    std::memcpy(&some, to, sizeof to);
    return some;
}

// Runs on the thread that made the callback and does not return until the hook has, so a slow hook
// holds up that thread.
void TradingRecorder::record(void* handle, TradeEvent event)
{
    event.thread = std::this_thread::get_id();
    // Read before the event is moved into the list, as the hook lookup below still needs it.
    const int entry = event.entry;
    std::function<void(void*)> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
        // A copy, so onEntry() can replace the stored hook while this one is running.
        hook = m_hooks[static_cast<size_t>(entry)];
        m_changed.notify_all();
    }
    // Called with the mutex released, so a hook may itself use events(), waitFor() or onEntry();
    // std::mutex is not recursive. The event is already visible by now, so a waiter can wake
    // before the hook has finished.
    if (hook)
        hook(handle);
}

// Replaces the entry's earlier hook; an empty function removes it. The index is not checked, so
// entry must be a valid Entry value. A callback that has already copied the old hook still runs
// it.
void TradingRecorder::onEntry(int entry, std::function<void(void*)> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks[static_cast<size_t>(entry)] = std::move(hook);
}

// Returns a snapshot, which later callbacks do not change.
std::vector<TradeEvent> TradingRecorder::events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// Keeps the order of recording. Moving the elements out is harmless because events() returned a
// copy.
std::vector<TradeEvent> TradingRecorder::eventsOf(int entry) const
{
    std::vector<TradeEvent> out;
    for (TradeEvent& e : events())
        if (e.entry == entry)
            out.push_back(std::move(e));
    return out;
}

size_t TradingRecorder::count(int entry) const
{
    return eventsOf(entry).size();
}

// Counts everything recorded so far, not just what arrives during the wait. With one order state
// already stored, n = 1 returns true at once, and waiting for the next one takes n = 2. Returns
// false if the count is still below n when the timeout expires.
bool TradingRecorder::waitFor(int entry, size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is evaluated with the mutex held, first before any waiting, so an event
    // recorded earlier is not missed.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const TradeEvent& e : m_events)
            if (e.entry == entry)
                ++seen;
        return seen >= n;
    });
}

} // namespace kvextest
