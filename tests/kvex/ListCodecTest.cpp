// Every trading list decoder against the same list rules: count 0 or below
// reads nothing more, a list cut anywhere fails whole and leaves the queue as
// it was, elements decoded before the cut are the only ones appended, and the
// completed list then decodes every element exactly once.
#include "kvex/RecordCodec.h"
#include "tests/kvex/RecordBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace kvextest;

namespace {

struct Decoded {
    bool ok = false;
    std::vector<std::string> keys; // one identifying field per appended element
};

// Ties the bytes of one element type to the decoder that must read them, so each list rule is
// written once and run for every type.
struct ListCase {
    const char* name;
    // The index must change the field used as the key; with equal keys, a repeated or skipped
    // element could go unnoticed.
    std::function<void(WireBytes&, int index)> writeElement;
    std::function<Decoded(Coder&)> decode;
};

// Adapts a typed vector decoder to the common form. T has to be named by the caller because it
// cannot be deduced from the arguments, while Decode and Key are.
template <typename T, typename Decode, typename Key>
std::function<Decoded(Coder&)> decoderOf(Decode decode, Key key)
{
    return [decode, key](Coder& c) {
        // A fresh vector for each call, so the keys show only what this decode appended.
        std::vector<T> out;
        Decoded d;
        d.ok = decode(c, out);
        // Runs whatever the decoder returned; the cut tests depend on seeing the elements of a
        // failed list.
        for (const T& e : out)
            d.keys.push_back(key(e));
        return d;
    };
}

std::string n(int i)
{
    return std::to_string(i);
}

const std::vector<ListCase>& listCases()
{
    static const std::vector<ListCase> cases = {
        {"AddressInfo", [](WireBytes& w, int i) { w.i32(0).i32(i + 1).text("host" + n(i)).i32(7000 + i); },
         decoderOf<AddressInfo>(kvex::decodeAddressInfoVector, [](const AddressInfo& a) { return a.host; })},
        {"Authority", [](WireBytes& w, int i) { w.i32(i); },
         decoderOf<Authority>(kvex::decodeAuthorityVector, [](Authority a) { return n(a); })},
        {"order ids", [](WireBytes& w, int i) { w.i32(100 + i); },
         decoderOf<int32_t>(kvex::decodeLongVector, [](int32_t id) { return n(id); })},
        {"OrderList",
         [](WireBytes& w, int i) {
             w.i32(1).i32(i).append(contractBytes(1, 40 + i, "s" + n(i))).append(orderBytes(1, 10 * i));
             w.append(orderStateBytes(3, 1, 2, 0.5));
         },
         decoderOf<OrderList>(kvex::decodeOrderListVector, [](const OrderList& o) { return n(o.longField0); })},
        {"PositionStruct",
         [](WireBytes& w, int i) {
             w.i32(1).append(contractBytes(1, i, "p")).i32(i).i32(2).i32(3);
             w.f64(1).f64(2).f64(3).f64(4).f64(5);
         },
         decoderOf<PositionStruct>(kvex::decodePositionStructVector,
                                   [](const PositionStruct& p) { return n(p.intField0); })},
        {"DeliveryOrderStruct",
         [](WireBytes& w, int i) {
             w.i32(1).i32(1).text("d" + n(i)).i32(2).text("b").text("c").f64(1).i32(7);
             w.f64(2).f64(3).f64(4).f64(5);
         },
         decoderOf<DeliveryOrderStruct>(kvex::decodeDeliveryOrderStructVector,
                                        [](const DeliveryOrderStruct& d) { return d.stringField0; })},
        {"RQPostionStruct", [](WireBytes& w, int i) { w.i32(1).text("r" + n(i)).i32(1).i32(2).i32(3).text("y"); },
         decoderOf<RQPostionStruct>(kvex::decodeRQPostionStructVector,
                                    [](const RQPostionStruct& r) { return r.stringField1; })},
        {"ProfitStruct",
         [](WireBytes& w, int i) { w.i32(1).text("p" + n(i)).text("b").text("c").f64(1).f64(2).f64(3); },
         decoderOf<ProfitStruct>(kvex::decodeProfitStructVector,
                                 [](const ProfitStruct& p) { return fieldText(p.textField0); })},
        {"SymbolStruct",
         [](WireBytes& w, int i) {
             w.i32(1).text("s" + n(i));
             for (int f = 1; f < 8; ++f)
                 w.text(n(f));
         },
         decoderOf<SymbolStruct>(kvex::decodeSymbolStructVector, [](const SymbolStruct& s) { return s.stringField0; })},
        {"Level1Value", [](WireBytes& w, int i) { w.i32(1).i32(i).text("v" + n(i)); },
         decoderOf<Level1Value>(kvex::decodeLevel1ValueVector,
                                [](const Level1Value& v) { return fieldText(v.value); })},
        {"AccountState",
         [](WireBytes& w, int i) {
             w.i32(2).f64(1).f64(2).i32(i).i32(1).append(contractBytes(1, 9, "a"));
             w.i32(2).i32(1).i32(2).f64(1).f64(2).f64(3).text("pos");
         },
         decoderOf<AccountState>(
             kvex::decodeAccountStateVector,
             [](const AccountState& a) { return n(a.intField0) + "/" + n(int(a.positions.size())); })},
        {"texts", [](WireBytes& w, int i) { w.text("text" + n(i)); },
         decoderOf<std::string>(kvex::decodeStringVector, [](const std::string& s) { return s; })},
    };
    return cases;
}

// The list form with three elements; its marks hold where each element ends.
WireBytes threeElements(const ListCase& tc, int32_t count = 3)
{
    WireBytes w;
    // The count is written as given, but three elements always follow, which lets a test announce
    // more elements than there are.
    w.i32(0).i32(count);
    for (int i = 0; i < 3; ++i) {
        tc.writeElement(w, i);
        w.mark();
    }
    return w;
}

std::vector<std::string> expectedKeys(const ListCase& tc, size_t elements)
{
    // The keys of the first elements, from decoding the whole list once.
    WireQueue q;
    q.feed(threeElements(tc));
    Decoded d;
    q.transact([&](Coder& c) { d = tc.decode(c); });
    // Keeps the first keys only. The argument must not exceed 3, or resize would pad the result
    // with empty strings.
    d.keys.resize(elements);
    return d.keys;
}

} // namespace

TEST(ListDecoders, ZeroAndNegativeCountsGiveEmptyListsAndReadNothingMore)
{
    for (const ListCase& tc : listCases()) {
        for (const int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
            SCOPED_TRACE(std::string(tc.name) + " count " + n(count));
            WireQueue q;
            // The 4242 stands right behind the count, where a decoder that took -1 or the smallest
            // int32 for a real count would consume it as element data.
            q.feed(WireBytes().i32(0).i32(count).i32(4242));
            Decoded d;
            int32_t next = 0;
            // Both reads share one transaction, so the second starts exactly where the list
            // decoder stopped.
            ASSERT_TRUE(q.transact([&](Coder& c) {
                d = tc.decode(c);
                c.decode(next);
            }));
            EXPECT_TRUE(d.ok);
            EXPECT_TRUE(d.keys.empty());
            EXPECT_EQ(4242, next);
        }
    }
}

TEST(ListDecoders, WholeListDecodesEveryElementInOrder)
{
    for (const ListCase& tc : listCases()) {
        SCOPED_TRACE(tc.name);
        WireQueue q;
        q.feed(threeElements(tc));
        Decoded d;
        ASSERT_TRUE(q.transact([&](Coder& c) { d = tc.decode(c); }));
        ASSERT_EQ(3u, d.keys.size());
        // Distinct neighbouring keys are what give the key comparisons in the other tests their
        // meaning.
        EXPECT_NE(d.keys[0], d.keys[1]);
        EXPECT_NE(d.keys[1], d.keys[2]);
        EXPECT_EQ(0, q.used());
    }
}

TEST(ListDecoders, ListCutAnywhereFailsWholeThenDecodesEachElementOnce)
{
    for (const ListCase& tc : listCases()) {
        const WireBytes list = threeElements(tc);
        const std::vector<uint8_t>& whole = list.bytes();
        const std::vector<size_t>& ends = list.marks();
        const std::vector<std::string> all = expectedKeys(tc, 3);
        // Stops before the full size, so at least one byte is always missing; cut 0 is the empty
        // queue.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(std::string(tc.name) + " cut at " + n(int(cut)));
            WireQueue q;
            q.feed(whole.data(), cut);

            Decoded partial;
            EXPECT_FALSE(q.transact([&](Coder& c) { partial = tc.decode(c); }));
            EXPECT_FALSE(partial.ok);
            // Counts the elements that lie wholly before the cut. With ends at 12, 16 and 20, a
            // cut at 16 or at 17 gives 2, and a cut at 15 gives 1.
            size_t complete = 0;
            while (complete < ends.size() && ends[complete] <= cut)
                ++complete;
            EXPECT_EQ(expectedKeys(tc, complete), partial.keys) << "only the elements before the cut";
            // An ASSERT because the next step appends only the missing bytes, which makes sense
            // only if the first part is still queued.
            ASSERT_EQ(static_cast<int>(cut), q.used()) << "rolled back whole";

            // The rest arrives: the same message decodes again from its start.
            q.feed(whole.data() + cut, whole.size() - cut);
            Decoded completed;
            ASSERT_TRUE(q.transact([&](Coder& c) { completed = tc.decode(c); }));
            // Compared with the full list, so elements already seen in the failed attempt must
            // appear once, not twice.
            EXPECT_EQ(all, completed.keys);
            EXPECT_EQ(0, q.used());
        }
    }
}

TEST(ListDecoders, CountLargerThanTheElementsRunsOutWithoutSizingAnything)
{
    for (const ListCase& tc : listCases()) {
        SCOPED_TRACE(tc.name);
        WireQueue q;
        // Announces 2147483647 elements and supplies three. A decoder that reserved room from the
        // count would ask for an enormous block before reading anything.
        q.feed(threeElements(tc, std::numeric_limits<int32_t>::max()));
        Decoded d;
        EXPECT_FALSE(q.transact([&](Coder& c) { d = tc.decode(c); }));
        // The three real elements are decoded before the bytes run out, so the failure comes from
        // the missing data and not from rejecting the count.
        EXPECT_EQ(expectedKeys(tc, 3), d.keys);
    }
}
