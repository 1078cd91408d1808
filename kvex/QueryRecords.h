/*
 * Plain data that the decoders fill and the callbacks then read, mostly as vectors handed over by
 * pointer. The records fall into two groups: those with only numbers and fixed arrays, whose size
 * and byte-wise copying are asserted at the end, and those that own strings and must be copied
 * member by member.
 */
#pragma once
// The records the query, symbol and market-data servers answer with. The
// library only receives them; callbacks read them in place.
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <string>
#include <type_traits>

struct OrderList {
    int32_t longField0 = 0;
    Contract contract;
    Order order;
    OrderState state;
};

struct PositionStruct {
    Contract contract;
    int32_t intField0 = 0;
    int32_t intField1 = 0;
    int32_t intField2 = 0;
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
    double doubleField4 = 0;
};

struct ProfitStruct {
    char textField0[50] = {};
    char textField1[50] = {};
    char textField2[32] = {};
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
};

struct Level1Value {
    int32_t tickType = 0;
    char value[124] = {};
};

// Owns three strings, so it has to be copied through its copy constructor, never by its bytes.
struct DeliveryOrderStruct {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    std::string stringField0;
    std::string stringField1;
    std::string stringField2;
    double doubleField0 = 0;
    int32_t intField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
    double doubleField4 = 0;
};

struct RQPostionStruct {
    int32_t intField0 = 0; // not on the wire: always 0 when received
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    int32_t longField2 = 0;
    std::string stringField0;
    std::string stringField1;
};

struct SymbolStruct {
    std::string stringField0;
    std::string stringField1;
    std::string stringField2;
    std::string stringField3;
    std::string stringField4;
    std::string stringField5;
    std::string stringField6;
    std::string stringField7;
};

static_assert(sizeof(OrderList) == 200, "OrderList is 200 bytes");
static_assert(sizeof(PositionStruct) == 152, "PositionStruct is 152 bytes");
// The three arrays take 50 + 50 + 32 = 132 bytes, padding brings the doubles to offset 136, and
// three of them end at 160.
static_assert(sizeof(ProfitStruct) == 160, "ProfitStruct is 160 bytes");
// 4 bytes of tickType and 124 of value make 128 without padding.
static_assert(sizeof(Level1Value) == 128, "Level1Value is 128 bytes");
static_assert(std::is_trivially_copyable<OrderList>::value && std::is_trivially_copyable<PositionStruct>::value &&
                  std::is_trivially_copyable<ProfitStruct>::value && std::is_trivially_copyable<Level1Value>::value,
              "plain records are copied by their bytes");
