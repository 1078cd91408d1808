// The simulated trading protocol on its own: every client message form is
// taken whole and only whole, and reply builders lay records out as the
// wire wants them (checked against bytes written out by hand).
#include "sim/ByteWriter.h"
#include "sim/TradingProtocol.h"
#include "sim/TradingReplies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sim::ByteWriter;
using sim::ClientMessage;
using sim::ParseResult;
using sim::Role;

namespace {

// version, [contractId], five texts
ByteWriter& contractBytes(ByteWriter& w, int32_t version)
{
    // The writer is passed in and handed back by reference, so a record can be appended
    // mid-message and the chain can go on with another record or a loose int.
    w.i32(version);
    // A version-0 record has no contractId on the wire: its first text follows the version
    // directly. The parser test then expects contractId 0 instead of 77.
    if (version >= 1)
        w.i32(77);
    return w.text("IF2406").text("FUT").text("CFFEX").text("CNY").text("IF2406.CFFEX");
}

// version, 3 ints and 2 texts interleaved, 2 doubles, [4 ints]
ByteWriter& orderBytes(ByteWriter& w, int32_t version)
{
    // The values differ from one another so that a swapped or skipped field shows up: 13 must land
    // in longField2, "t1" in textField1 and 2.5 in doubleField1.
    w.i32(version).i32(11).i32(12).text("t0").i32(13).text("t1").f64(1.5).f64(2.5);
    // The last of these four, 17, is the one checked later as accountType, so it is right only if
    // the three before it were read too.
    if (version >= 1)
        w.i32(14).i32(15).i32(16).i32(17);
    return w;
}

// Returns the writer by value, so each message starts from its own buffer. The message version is
// fixed at 1; header(15) gives the eight bytes 1,0,0,0, 15,0,0,0.
ByteWriter header(int32_t code)
{
    ByteWriter w;
    w.i32(1).i32(code);
    return w;
}

struct Case {
    const char* name;
    Role role;
    std::string bytes;
    int32_t code;
    std::vector<int32_t> ints;
    std::vector<std::string> texts;
    int32_t contractVersion; // -1: no contract
    int32_t orderVersion;    // -1: no order
};

// One case per entry, laid out as a table.
// clang-format off
std::vector<Case> cases()
{
    std::vector<Case> c;
    // Ints and texts are collected in separate lists, each in wire order, so the 9 sent between
    // "mac" and "net" leaves no gap in the texts.
    c.push_back({"login", Role::kLogin,
                 header(3).text("user").text("pw").text("mac").i32(9).text("net").bytes(), 3,
                 {9}, {"user", "pw", "mac", "net"}, -1, -1});
    c.push_back({"create user", Role::kLogin,
                 header(80).text("a").text("b").text("c").text("d").text("e").text("f").i32(-2)
                     .bytes(),
                 80, {-2}, {"a", "b", "c", "d", "e", "f"}, -1, -1});
    c.push_back({"heartbeat", Role::kLogin, header(89).bytes(), 89, {}, {}, -1, -1});
    ByteWriter place = header(15);
    place.i32(42);
    orderBytes(contractBytes(place, 1), 1);
    c.push_back({"place order", Role::kTrade, place.bytes(), 15, {42}, {}, 1, 1});
    // The message version stays 1 while both records say 0: a record's layout follows its own
    // version, not that of the message around it.
    ByteWriter placeOld = header(15);
    placeOld.i32(43);
    orderBytes(contractBytes(placeOld, 0), 0);
    c.push_back({"place order, version-0 records", Role::kTrade, placeOld.bytes(), 15, {43}, {},
                 0, 0});
    c.push_back({"cancel order", Role::kTrade, header(10).i32(5).i32(6).text("why").bytes(), 10,
                 {5, 6}, {"why"}, -1, -1});
    // The 10 comes after the contract, so it reaches ints as the second value only if the parser
    // steps over the record by exactly its length.
    ByteWriter depth = header(5);
    depth.i32(8);
    contractBytes(depth, 1).i32(10);
    c.push_back({"market depth", Role::kMarketData, depth.bytes(), 5, {8, 10}, {}, 1, -1});
    c.push_back({"history placed orders", Role::kQuery, header(69).i32(1).i32(2).i32(3).bytes(),
                 69, {1, 2, 3}, {}, -1, -1});
    // An empty text still takes up its four-byte length, and must come out as an empty entry so
    // that "b" and "d" keep their positions.
    c.push_back({"message", Role::kQuery, header(86).text("").text("b").text("").text("d").bytes(),
                 86, {}, {"", "b", "", "d"}, -1, -1});
    c.push_back({"risk parameters", Role::kRisk, header(46).bytes(), 46, {}, {}, -1, -1});
    c.push_back({"news subscription", Role::kNews, header(83).bytes(), 83, {}, {}, -1, -1});
    c.push_back({"java news", Role::kJavaNews, header(770).text("ask").bytes(), 770, {}, {"ask"},
                 -1, -1});
    // This form carries no code, so header() does not fit: a text follows the version at once. The
    // parser is expected to fill in kUpdateRequest as the code itself.
    ByteWriter updateRequest;
    updateRequest.i32(1).text("abc").i32(1);
    c.push_back({"update request", Role::kUpdate, updateRequest.bytes(), sim::kUpdateRequest, {1},
                 {"abc"}, -1, -1});
    return c;
}
// clang-format on

TEST(TradingProtocol, EveryMessageIsTakenWholeAndOnlyWhole)
{
    const std::string next = header(1).i32(99).bytes();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            ClientMessage m;
            size_t consumed = 0;
            ASSERT_EQ(sim::parseClientMessage(c.role, c.bytes.substr(0, cut), m, consumed), ParseResult::kIncomplete)
                << "cut at " << cut;
        }
        ClientMessage m;
        size_t consumed = 0;
        ASSERT_EQ(sim::parseClientMessage(c.role, c.bytes + next, m, consumed), ParseResult::kParsed);
        EXPECT_EQ(consumed, c.bytes.size());
        EXPECT_EQ(m.bytes, c.bytes);
        EXPECT_EQ(m.version, 1);
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.ints, c.ints);
        EXPECT_EQ(m.texts, c.texts);
        ASSERT_EQ(m.contract.has_value(), c.contractVersion >= 0);
        if (m.contract) {
            EXPECT_EQ(m.contract->version, c.contractVersion);
            EXPECT_EQ(m.contract->contractId, c.contractVersion >= 1 ? 77 : 0);
            EXPECT_EQ(m.contract->symbol, "IF2406");
            EXPECT_EQ(m.contract->localSymbol, "IF2406.CFFEX");
        }
        ASSERT_EQ(m.order.has_value(), c.orderVersion >= 0);
        if (m.order) {
            EXPECT_EQ(m.order->longField2, 13);
            EXPECT_EQ(m.order->textField1, "t1");
            EXPECT_EQ(m.order->doubleField1, 2.5);
            EXPECT_EQ(m.order->accountType, c.orderVersion >= 1 ? 17 : 0);
        }
    }
}

TEST(TradingProtocol, CodesOfAnotherRoleAreUnknown)
{
    const struct {
        Role role;
        int32_t code;
    } unknown[] = {{Role::kLogin, 15}, {Role::kTrade, 3}, {Role::kMarketData, 1}, {Role::kQuery, 36},
                   {Role::kRisk, 43},  {Role::kNews, 1},  {Role::kJavaNews, 772}};
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.code);
        ClientMessage m;
        size_t consumed = 0;
        EXPECT_EQ(sim::parseClientMessage(u.role, header(u.code).i32(0).bytes(), m, consumed), ParseResult::kUnknown);
    }
}

// Building from a range keeps the zero bytes, at which a C string would end. Unsigned elements
// allow values such as 0xff without a narrowing error.
std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

TEST(TradingReplies, OrderStatusLaysOutItsThreeRecords)
{
    sim::Order order;
    order.longField0 = 1;
    order.longField1 = 2;
    order.textField0 = "a";
    order.longField2 = 3;
    order.doubleField0 = 1.0;
    order.doubleField1 = 2.0;
    order.intField0 = 4;
    order.tradeType = 5;
    order.quotationType = 6;
    order.accountType = 7;
    // Distinct values expose the wire order, which is not the order of the field numbers: 1, 2, 3
    // set here go out as 3, 1, 2.
    sim::OrderState state;
    state.intField0 = 1;
    state.intField1 = 2;
    state.intField2 = 3;
    state.doubleField0 = 0.5;
    // The four texts left unset are still written, each as a zero length, which gives the sixteen
    // zero bytes that end the expected reply.
    sim::Contract contract;
    contract.contractId = 9;
    contract.symbol = "X";
    // clang-format off
    const std::string expected = bytes({
        1, 0, 0, 0,  14, 0, 0, 0,             // version, code 14
        42, 0, 0, 0,                          // tickerId
        1, 0, 0, 0,                           // order: version
        1, 0, 0, 0,  2, 0, 0, 0,              //   longField0, longField1
        1, 0, 0, 0, 'a',                      //   textField0
        3, 0, 0, 0,                           //   longField2
        0, 0, 0, 0,                           //   textField1 ""
        0, 0, 0, 0, 0, 0, 0xf0, 0x3f,         //   doubleField0 1.0
        0, 0, 0, 0, 0, 0, 0, 0x40,            //   doubleField1 2.0
        4, 0, 0, 0,  5, 0, 0, 0,  6, 0, 0, 0,  7, 0, 0, 0,
        1, 0, 0, 0,                           // state: version
        3, 0, 0, 0,  1, 0, 0, 0,  2, 0, 0, 0, //   intField2 first, then 0 and 1
        0, 0, 0, 0, 0, 0, 0xe0, 0x3f,         //   doubleField0 0.5
        1, 0, 0, 0,  9, 0, 0, 0,              // contract: version, contractId
        1, 0, 0, 0, 'X',                      //   symbol
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    });
    // clang-format on
    EXPECT_EQ(sim::orderStatusReply(42, order, state, contract), expected);
}

// Each address entry has its own version, whereas the rights follow their count as plain ints.
// Port 0x1234 has unequal bytes, so 0x34, 0x12 proves the low byte goes first.
TEST(TradingReplies, LoginResultCarriesAddressesAndRights)
{
    sim::AddressInfo address;
    address.id = sim::kTradeServer;
    address.host = "h";
    address.port = 0x1234;
    // clang-format off
    const std::string expected = bytes({
        1, 0, 0, 0,  18, 0, 0, 0,             // version, code 18
        7, 0, 0, 0,  0xff, 0xff, 0xff, 0xff,  // userId 7, loginCode -1
        1, 0, 0, 0,  1, 0, 0, 0,              // address list: version, count
        1, 0, 0, 0,  4, 0, 0, 0,              //   version, id 4
        1, 0, 0, 0, 'h',                      //   host
        0x34, 0x12, 0, 0,                     //   port
        1, 0, 0, 0,  2, 0, 0, 0,              // rights: version, count
        1, 0, 0, 0,  7, 0, 0, 0,              //   bare values
    });
    // clang-format on
    EXPECT_EQ(sim::loginResultReply(7, -1, {address}, {1, 7}), expected);
}

} // namespace
