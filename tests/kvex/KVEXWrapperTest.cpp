// Every slot of the trading event interface, raised once through EWrapper,
// must reach exactly its own entry of KVEXCallbacks with the converted
// arguments, must not depend on any other entry, and must call nothing when
// its entry is null or the wrapper is detached from its handle.
#include "kvex/KVEXHandle.h"
#include "kvex/KVEXWrapper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One call as a recording function saw it: the index it carries in kEntries, the handle it was
// given, and the remaining arguments as text joined by single spaces. Comparing text lets one
// table of expected strings serve entries whose signatures all differ.
struct Call {
    int entry;
    void* handle;
    std::string args;
};

// What the slots are raised with; the entries name these objects when they
// receive their addresses.
struct Events {
    // Identity and content are checked in different ways. Objects passed by address are recognised
    // by that address, so their field values never show up in a recorded call. Only level1, rqPos
    // and symbols have their items printed.
    Events()
    {
        std::strcpy(contract.symbol, "cu");
        order.longField0 = 1;
        state.intField0 = 2;
        info.doubleField0 = 3;
        fee.doubleField0 = 4;
        // The sizes give non-empty lists but are not checked: the entries for these four lists
        // record the address of the vector and never look at its elements.
        orderLists.resize(2);
        positions.resize(1);
        deliveries.resize(3);
        profits.resize(1);
        // Two ticks with different types and texts, so that a lost, swapped or wrongly paired item
        // changes the recorded "[1:bid;2:ask;] 2".
        Level1Value bid;
        bid.tickType = 1;
        std::strcpy(bid.value, "bid");
        Level1Value ask;
        ask.tickType = 2;
        std::strcpy(ask.value, "ask");
        level1 = {bid, ask};
        // These items, like the symbols below, need readable text because their entries receive a
        // copy of the list. The address says nothing there, and "x;y;" is the only proof that the
        // content and its order survived.
        RQPostionStruct x;
        x.stringField0 = "x";
        RQPostionStruct y;
        y.stringField0 = "y";
        rqPos = {x, y};
        SymbolStruct s0;
        s0.stringField0 = "s0";
        SymbolStruct s1;
        s1.stringField0 = "s1";
        symbols = {s0, s1};
    }

    Contract contract;
    Order order;
    OrderState state;
    AccountInfo info;
    FeeInfo fee;
    std::vector<OrderList> orderLists;
    std::vector<PositionStruct> positions;
    std::vector<DeliveryOrderStruct> deliveries;
    std::vector<ProfitStruct> profits;
    std::vector<Level1Value> level1;
    std::vector<RQPostionStruct> rqPos;
    std::vector<SymbolStruct> symbols;
    // The entry for loginResult has no parameter for servers or rights, so neither shows up in
    // what is recorded.
    std::vector<AddressInfo> servers{AddressInfo()};
    std::vector<Authority> rights{AUTH_FUTURES};
};

// Collects the calls of one raise and turns addresses back into names. Recording functions reach
// it through the handle's userData, so it must stay at the same address while a handle points to
// it.
struct Recorder {
    // Must point to the very Events object the slots are raised with, since a copy would have
    // other addresses and every name would become "other". It has to be set before an entry that
    // records a pointer is called.
    const Events* events = nullptr;
    std::vector<Call> calls;

    std::string name(const void* p) const
    {
        // Built anew on each call and deliberately not static: the keys are addresses inside the
        // current Events object, and each test gets a new fixture with its own.
        const std::map<const void*, const char*> known = {
            {&events->contract, "&contract"},
            {&events->order, "&order"},
            {&events->state, "&state"},
            {&events->info, "&info"},
            {&events->fee, "&fee"},
            {&events->orderLists, "&orderLists"},
            {&events->positions, "&positions"},
            {&events->deliveries, "&deliveries"},
            {&events->profits, "&profits"},
            {&events->level1, "&level1"},
            {&events->rqPos, "&rqPos"},
            {&events->symbols, "&symbols"},
        };
        const auto it = known.find(p);
        // Whatever is not a known address, null included, is reported as "other". That is how a
        // list handed over as a copy looks in the expected strings.
        return it == known.end() ? "other" : it->second;
    }
};

// The recording functions capture nothing, so the handle is their only way to the recorder. The
// first cast requires that the wrapper passes on the KVEXHandle it was attached to, the second
// that userData holds a Recorder and no other type.
Recorder& recorderOf(void* handle)
{
    return *static_cast<Recorder*>(static_cast<KVEXHandle*>(handle)->userData);
}

// Writes the arguments one after another with a space behind each, then drops the last space. For
// example entry 21 with 2 and 0.25 gives "2 0.25 " and is stored as "2 0.25". Numbers take the
// default stream format, which the expected strings rely on.
template <typename... Args>
void record(void* handle, int entry, const Args&... args)
{
    std::ostringstream out;
    ((out << args << ' '), ...);
    std::string text = out.str();
    // An entry with no arguments besides the handle leaves the text empty, and pop_back on an
    // empty string is undefined behaviour.
    if (!text.empty())
        text.pop_back();
    recorderOf(handle).calls.push_back({entry, handle, text});
}

std::string ptr(void* handle, const void* p)
{
    return recorderOf(handle).name(p);
}

// The quotes show where a text begins and ends, so an empty one stays visible and a text
// containing spaces cannot be confused with two arguments. A C string passed here must not be
// null, because it is converted to std::string.
std::string inQuotes(const std::string& s)
{
    return "'" + s + "'";
}

// One recording function per entry, in table order.
using Setter = void (*)(KVEXCallbacks&);
// The position in this array is the entry number used by registerEntries and by SlotCase::entry,
// and each recording function repeats it as the literal given to record. Inserting or moving an
// element means changing all three together, or the tests compare the wrong entries.
const std::array<Setter, 33> kEntries = {
    [](KVEXCallbacks& cb) {
        cb.error = [](void* h, int id, int code, const char* m) { record(h, 0, id, code, inQuotes(m)); };
    },
    [](KVEXCallbacks& cb) { cb.reserved1 = [](void* h) { record(h, 1); }; },
    [](KVEXCallbacks& cb) { cb.connected = [](void* h) { record(h, 2); }; },
    [](KVEXCallbacks& cb) { cb.disconnected = [](void* h) { record(h, 3); }; },
    [](KVEXCallbacks& cb) {
        cb.loginResult = [](void* h, int user, int code, const char* t) { record(h, 4, user, code, inQuotes(t)); };
    },
    [](KVEXCallbacks& cb) {
        cb.marketDepth = [](void* h, int id, const Contract* c, const char* mm, int side, double price, int size,
                            int checksum) { record(h, 5, id, ptr(h, c), inQuotes(mm), side, price, size, checksum); };
    },
    [](KVEXCallbacks& cb) {
        cb.orderState = [](void* h, int id, const Order* o, const OrderState* s, const Contract* c) {
            record(h, 6, id, ptr(h, o), ptr(h, s), ptr(h, c));
        };
    },
    [](KVEXCallbacks& cb) { cb.orderList = [](void* h, const std::vector<OrderList>* l) { record(h, 7, ptr(h, l)); }; },
    [](KVEXCallbacks& cb) {
        cb.level1Data = [](void* h, int id, const Contract* c, const Level1Value* v, int count) {
            std::string values;
            // The loop is bounded by the count received and not by any terminator. With a count of
            // 0 the pointer is never read, and the result is "[] 0".
            for (int i = 0; i < count; ++i)
                values += std::to_string(v[i].tickType) + ":" + v[i].value + ";";
            record(h, 8, id, ptr(h, c), "[" + values + "]", count);
        };
    },
    [](KVEXCallbacks& cb) {
        // The time is taken as 64 bits wide. The case with -9000000000 lies outside the 32-bit
        // range, so narrowing anywhere on the way would alter the recorded number.
        cb.marketData = [](void* h, int id, const Contract* c, double price, int64_t time, int volume) {
            record(h, 9, id, ptr(h, c), price, time, volume);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.accountInfo = [](void* h, int id, const AccountInfo* i) { record(h, 10, id, ptr(h, i)); };
    },
    [](KVEXCallbacks& cb) {
        cb.reserved20 = [](void* h, void* p1, void* p2, int i1, int i2, double d1, double d2, double d3, double d4,
                           double d5) { record(h, 11, ptr(h, p1), ptr(h, p2), i1, i2, d1, d2, d3, d4, d5); };
    },
    [](KVEXCallbacks& cb) {
        cb.portfolio = [](void* h, const std::vector<PositionStruct>* l) { record(h, 12, ptr(h, l)); };
    },
    [](KVEXCallbacks& cb) { cb.infoMessage = [](void* h, int z, const char* i) { record(h, 13, z, inQuotes(i)); }; },
    [](KVEXCallbacks& cb) {
        // Filled orders come before placed ones here, 14 and 15, and again 16 and 17 for the
        // history. The four signatures are identical, so the compiler would not notice a mix-up;
        // only the recorded entry number does.
        cb.dayFilledOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
            record(h, 14, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.dayPlacedOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
            record(h, 15, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.historyFilledOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
            record(h, 16, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.historyPlacedOrders = [](void* h, int id, const std::vector<OrderList>* l, int f) {
            record(h, 17, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.deliveryOrders = [](void* h, int id, const std::vector<DeliveryOrderStruct>* l, int f) {
            record(h, 18, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.rqPos = [](void* h, int id, std::vector<RQPostionStruct>* v, int f) {
            // The list arrives as a copy made for the slot, so its address is recorded as "other"
            // and the items are written out instead.
            std::string items;
            for (const RQPostionStruct& r : *v)
                items += r.stringField0 + ";";
            record(h, 19, id, ptr(h, v), "[" + items + "]", f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.riskNotice = [](void* h, int time, std::string title, std::string text, const std::string& secType) {
            record(h, 20, time, inQuotes(title), inQuotes(text), inQuotes(secType));
        };
    },
    [](KVEXCallbacks& cb) { cb.riskParam = [](void* h, int type, double value) { record(h, 21, type, value); }; },
    [](KVEXCallbacks& cb) { cb.fee = [](void* h, const FeeInfo* f) { record(h, 22, ptr(h, f)); }; },
    [](KVEXCallbacks& cb) { cb.reserved34 = [](void* h) { record(h, 23); }; },
    [](KVEXCallbacks& cb) {
        // The length is recorded next to the text to show where the string ends. "1.2", a nul and
        // "junk" go in as 8 characters, and the expected "'1.2' 3" says that only the part before
        // the nul arrives.
        cb.updateVersion = [](void* h, const std::string& v) { record(h, 24, inQuotes(v), v.size()); };
    },
    [](KVEXCallbacks& cb) {
        cb.symbolList = [](void* h, std::vector<SymbolStruct>* v, int f) {
            std::string items;
            for (const SymbolStruct& s : *v)
                items += s.stringField0 + ";";
            record(h, 25, ptr(h, v), "[" + items + "]", f);
        };
    },
    [](KVEXCallbacks& cb) {
        cb.statement = [](void* h, std::string en, std::string zh, std::string type, bool last) {
            // The slot is raised with an int and the entry gets a bool. The cases with 2 and 0 pin
            // down that any non-zero value tested counts as true, not just 1.
            record(h, 26, inQuotes(en), inQuotes(zh), inQuotes(type), last ? "true" : "false");
        };
    },
    [](KVEXCallbacks& cb) {
        cb.userAccountState = [](void* h, int state, std::string secType) { record(h, 27, state, inQuotes(secType)); };
    },
    [](KVEXCallbacks& cb) {
        cb.news = [](void* h, const char* type, const char* title, const char* href, const char* time) {
            record(h, 28, inQuotes(type), inQuotes(title), inQuotes(href), inQuotes(time));
        };
    },
    [](KVEXCallbacks& cb) {
        cb.profitList = [](void* h, int id, const std::vector<ProfitStruct>* l, int f) {
            record(h, 29, id, ptr(h, l), f);
        };
    },
    [](KVEXCallbacks& cb) { cb.newsFromJava = [](void* h, const char* t) { record(h, 30, inQuotes(t)); }; },
    [](KVEXCallbacks& cb) { cb.mtNewsFromJava = [](void* h, const char* t) { record(h, 31, inQuotes(t)); }; },
    [](KVEXCallbacks& cb) { cb.yjNewsFromJava = [](void* h, const char* t) { record(h, 32, inQuotes(t)); }; },
};

// Lies outside the valid indices 0 to 32, so it can never be mistaken for an entry.
constexpr int kNoEntry = -1;

// One way to raise one slot and what must come of it. A slot may have several cases, for instance
// to cover the values 1, 0, 2 and -1 of a type argument, where only 1 becomes 'FUT' and the other
// three become 'STOCK'.
struct SlotCase {
    const char* slot;
    int entry; // kNoEntry: the slot calls no entry at all
    // Takes the base class, so each slot is called through the interface as the library would see
    // it, not through KVEXWrapper directly.
    std::function<void(kvex::EWrapper&, const Events&)> raise;
    // Not compared when entry is kNoEntry, since then there is no call to compare with.
    const char* expected;
};

const std::vector<SlotCase>& slotCases()
{
    using W = kvex::EWrapper;
    using E = const Events&;
    // Built once on first use and shared by the tests. That works because no case holds a pointer
    // to a fixture: the wrapper and the events are handed in at each raise.
    static const std::vector<SlotCase> cases = {
        {"connected", 2, [](W& w, E) { w.connected(); }, ""},
        {"disconnected", 3, [](W& w, E) { w.disconnected(); }, ""},
        {"disconnectAll", kNoEntry, [](W& w, E) { w.disconnectAll(); }, ""},
        {"level1Data", 8, [](W& w, E e) { w.level1Data(7, e.contract, e.level1); }, "7 &contract [1:bid;2:ask;] 2"},
        {"level1Data empty", 8, [](W& w, E e) { w.level1Data(7, e.contract, {}); }, "7 &contract [] 0"},
        {"reserved5", kNoEntry, [](W& w, E) { w.reserved5(nullptr, nullptr, nullptr); }, ""},
        {"reserved6", kNoEntry, [](W& w, E) { w.reserved6(nullptr); }, ""},
        {"orderIds", kNoEntry,
         [](W& w, E) {
             w.orderIds({1, 2});
         },
         ""},
        {"marketDepth", 5, [](W& w, E e) { w.marketDepth(5, e.contract, "MM", 1, 2.5, 3, 4); },
         "5 &contract 'MM' 1 2.5 3 4"},
        {"reserved9", kNoEntry, [](W& w, E) { w.reserved9(nullptr); }, ""},
        {"reserved10", kNoEntry, [](W& w, E) { w.reserved10(1, nullptr); }, ""},
        {"reserved11", kNoEntry, [](W& w, E) { w.reserved11(1, 2, 3.0); }, ""},
        {"reserved12", kNoEntry, [](W& w, E) { w.reserved12(1); }, ""},
        {"reserved13", kNoEntry, [](W& w, E) { w.reserved13(1, nullptr); }, ""},
        {"loginResult", 4, [](W& w, E e) { w.loginResult(77, -2, e.servers, e.rights); }, "77 -2 ''"},
        {"accountInfo", 10, [](W& w, E e) { w.accountInfo(12, &e.info); }, "12 &info"},
        {"historicalData", kNoEntry, [](W& w, E) { w.historicalData(1, "d", 1, 2, 3, 4, 5, 6); }, ""},
        {"error", 0, [](W& w, E) { w.error(3, 10005, "refused"); }, "3 10005 'refused'"},
        {"orderState", 6, [](W& w, E e) { w.orderState(6, e.order, e.state, e.contract); },
         "6 &order &state &contract"},
        {"orderList", 7, [](W& w, E e) { w.orderList(e.orderLists); }, "&orderLists"},
        {"reserved20", 11,
         [](W& w, E e) {
             // The casts only fit the slot's non-const parameters. The recording function looks up
             // the two addresses and does not touch the objects. All seven numbers differ, so any
             // two swapped arguments would show.
             w.reserved20(const_cast<Contract*>(&e.contract), const_cast<Order*>(&e.order), 1, 2, 1.5, 2.5, 3.5, 4.5,
                          5.5);
         },
         "&contract &order 1 2 1.5 2.5 3.5 4.5 5.5"},
        {"portfolio", 12, [](W& w, E e) { w.portfolio(e.positions); }, "&positions"},
        {"marketData", 9, [](W& w, E e) { w.marketData(9, e.contract, 10.5, -1, 11); }, "9 &contract 10.5 -1 11"},
        {"marketData wide time", 9, [](W& w, E e) { w.marketData(9, e.contract, 0, INT64_C(-9000000000), 0); },
         "9 &contract 0 -9000000000 0"},
        {"newsBulletin", kNoEntry, [](W& w, E) { w.newsBulletin(1, "c", "m"); }, ""},
        {"infoMessage", 13, [](W& w, E) { w.infoMessage("info"); }, "0 'info'"},
        {"dayPlacedOrders", 15, [](W& w, E e) { w.dayPlacedOrders(15, e.orderLists, 1); }, "15 &orderLists 1"},
        {"dayFilledOrders", 14, [](W& w, E e) { w.dayFilledOrders(14, e.orderLists, 0); }, "14 &orderLists 0"},
        {"historyPlacedOrders", 17, [](W& w, E e) { w.historyPlacedOrders(17, e.orderLists, 1); }, "17 &orderLists 1"},
        {"historyFilledOrders", 16, [](W& w, E e) { w.historyFilledOrders(16, e.orderLists, 0); }, "16 &orderLists 0"},
        {"deliveryOrders", 18, [](W& w, E e) { w.deliveryOrders(18, e.deliveries, 1); }, "18 &deliveries 1"},
        // Lists received by value reach the entry as the slot's own copy.
        {"rqPos", 19, [](W& w, E e) { w.rqPos(19, e.rqPos, 2); }, "19 other [x;y;] 2"},
        {"riskNotice futures", 20, [](W& w, E) { w.riskNotice(20, "title", "text", 1); }, "20 'title' 'text' 'FUT'"},
        {"riskNotice 0", 20, [](W& w, E) { w.riskNotice(20, "t", "x", 0); }, "20 't' 'x' 'STOCK'"},
        {"riskNotice 2", 20, [](W& w, E) { w.riskNotice(20, "t", "x", 2); }, "20 't' 'x' 'STOCK'"},
        {"riskNotice -1", 20, [](W& w, E) { w.riskNotice(20, "t", "x", -1); }, "20 't' 'x' 'STOCK'"},
        {"riskParam", 21, [](W& w, E) { w.riskParam(2, 0.25); }, "2 0.25"},
        {"fee", 22, [](W& w, E e) { w.fee(&e.fee); }, "&fee"},
        {"reserved34", 23, [](W& w, E) { w.reserved34(); }, ""},
        {"updateVersion", 24, [](W& w, E) { w.updateVersion("1.2.90"); }, "'1.2.90' 6"},
        {"updateVersion cut at nul", 24, [](W& w, E) { w.updateVersion(std::string("1.2\0junk", 8)); }, "'1.2' 3"},
        {"symbolList", 25, [](W& w, E e) { w.symbolList(e.symbols, 3); }, "other [s0;s1;] 3"},
        {"statement last 2", 26, [](W& w, E) { w.statement("en", "zh", "ty", 2); }, "'en' 'zh' 'ty' true"},
        {"statement last 0", 26, [](W& w, E) { w.statement("en", "zh", "ty", 0); }, "'en' 'zh' 'ty' false"},
        {"userAccountState futures", 27, [](W& w, E) { w.userAccountState(4, 1); }, "4 'FUT'"},
        {"userAccountState 0", 27, [](W& w, E) { w.userAccountState(4, 0); }, "4 'STOCK'"},
        {"userAccountState 2", 27, [](W& w, E) { w.userAccountState(4, 2); }, "4 'STOCK'"},
        {"userAccountState -1", 27, [](W& w, E) { w.userAccountState(4, -1); }, "4 'STOCK'"},
        {"news", 28, [](W& w, E) { w.news("type", "title", "href", "time"); }, "'type' 'title' 'href' 'time'"},
        {"profitList", 29, [](W& w, E e) { w.profitList(29, e.profits, 0); }, "29 &profits 0"},
        {"newsFromJava", 30, [](W& w, E) { w.newsFromJava("a"); }, "'a'"},
        {"mtNewsFromJava", 31, [](W& w, E) { w.mtNewsFromJava("b"); }, "'b'"},
        {"yjNewsFromJava", 32, [](W& w, E) { w.yjNewsFromJava("c"); }, "'c'"},
    };
    return cases;
}

// Ties the pieces together for one test: the wrapper calls the table in m_handle, and the
// recording functions there find m_recorder through userData. Every test starts with its own
// wrapper, handle, recorder and events.
class WrapperSlots : public ::testing::Test {
protected:
    WrapperSlots()
    {
        // The fixture takes a reference of its own, which the destructor gives back with release.
        // The wrapper is therefore never deleted directly here.
        m_wrapper->addRef();
        m_handle.wrapper = m_wrapper;
        m_handle.userData = &m_recorder;
        m_recorder.events = &m_events;
        // Attached last, when the handle already has its wrapper, its userData and a recorder that
        // knows the events.
        m_wrapper->setHandle(&m_handle);
    }
    // The body of a destructor runs before the members are destroyed, so the handle, recorder and
    // events still exist while the reference is released.
    ~WrapperSlots() override { m_wrapper->release(); }

    // Registers the entries for which wanted(index) holds.
    template <typename Wanted>
    void registerEntries(Wanted wanted)
    {
        // Starts from an empty table, so entries registered by an earlier call do not remain. The
        // tests that register a different set for each case depend on it.
        m_handle.callbacks = KVEXCallbacks();
        for (int i = 0; i < static_cast<int>(kEntries.size()); ++i)
            if (wanted(i))
                kEntries[static_cast<size_t>(i)](m_handle.callbacks);
    }

    std::vector<Call> raise(const SlotCase& tc)
    {
        // Without clearing, calls from the previous case would be counted again. The result is
        // returned as a copy and stays valid after the next raise.
        m_recorder.calls.clear();
        tc.raise(*m_wrapper, m_events);
        return m_recorder.calls;
    }

    KVEXWrapper* m_wrapper = new KVEXWrapper;
    KVEXHandle m_handle;
    Recorder m_recorder;
    Events m_events;
};

} // namespace

TEST_F(WrapperSlots, EverySlotReachesExactlyItsEntryWithConvertedArguments)
{
    // With every entry registered, a slot that also called a second entry, or one that should call
    // none, would be caught by the number of calls.
    registerEntries([](int) { return true; });
    for (const SlotCase& tc : slotCases()) {
        SCOPED_TRACE(tc.slot);
        const std::vector<Call> calls = raise(tc);
        if (tc.entry == kNoEntry) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        // Has to be an ASSERT: the lines below read calls[0], which does not exist if nothing was
        // called.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(tc.entry, calls[0].entry);
        EXPECT_EQ(static_cast<void*>(&m_handle), calls[0].handle);
        EXPECT_EQ(tc.expected, calls[0].args);
    }
}

TEST_F(WrapperSlots, AnEntryAloneIsEnoughAndNoOtherEntryCanStandIn)
{
    for (const SlotCase& tc : slotCases()) {
        if (tc.entry == kNoEntry)
            continue;
        SCOPED_TRACE(tc.slot);
        // Two opposite tables are tried for each case. For dayPlacedOrders, first only entry 15 is
        // set and must be called once; then all but 15 are set and nothing may be called, not even
        // its twin 14.
        registerEntries([&](int i) { return i == tc.entry; });
        const std::vector<Call> alone = raise(tc);
        ASSERT_EQ(1u, alone.size());
        EXPECT_EQ(tc.expected, alone[0].args);

        registerEntries([&](int i) { return i != tc.entry; });
        EXPECT_TRUE(raise(tc).empty()) << "a null entry is never called, and no other is called instead";
    }
}

TEST_F(WrapperSlots, DetachedWrapperCallsNothing)
{
    registerEntries([](int) { return true; });
    // The callbacks stay registered in m_handle, so the silence that follows comes from the detach
    // and not from an empty table.
    m_wrapper->setHandle(nullptr);
    EXPECT_EQ(nullptr, m_wrapper->handle());
    for (const SlotCase& tc : slotCases()) {
        SCOPED_TRACE(tc.slot);
        EXPECT_TRUE(raise(tc).empty());
    }
}

TEST_F(WrapperSlots, HandleIsTheAttachedOne)
{
    EXPECT_EQ(&m_handle, m_wrapper->handle());
}

TEST_F(WrapperSlots, OrderIdsGoToThePoolNotToAnyEntry)
{
    registerEntries([](int) { return true; });
    // The wrapper is new in each test, so the ids {1, 2} raised by the slot table elsewhere are
    // not in its pool, and asking for 3 must give exactly these in the order they came.
    static_cast<kvex::EWrapper&>(*m_wrapper).orderIds({4, 5, 6});
    EXPECT_TRUE(m_recorder.calls.empty());
    std::vector<int32_t> ids;
    m_wrapper->getOrderIds(3, &ids);
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), ids);
}
