/*
 * Plain data passed between the modules, the codecs and the callbacks. Fields start at zero or
 * empty, so a fresh record is fully defined before a decoder fills it. Records without strings or
 * vectors are held to fixed traits below.
 */
#pragma once
// Account details, fees, account states and the elements of batch orders and
// batch cancels.
#include "kvex/CoreRecords.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

struct AccountDetail {
    int32_t longField0 = 0;
    char textField0[128] = {};
    char textField1[64] = {};
    char textField2[32] = {};
    char textField3[16] = {};
    double doubleField0 = 0;
    char textField4[16] = {};
    AccountType accountType = {};
    double doubleField1 = 0;
};

struct FeeInfo {
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    double doubleField3 = 0;
    double doubleField4 = 0;
};

struct Position {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
    double doubleField0 = 0;
    double doubleField1 = 0;
    double doubleField2 = 0;
    std::string stringField0;
};

struct AccountState {
    double doubleField0 = 0;
    double doubleField1 = 0;
    int32_t intField0 = 0;
    // Decoding an old record version leaves this list untouched, so a reused AccountState keeps
    // its earlier pairs.
    std::vector<std::pair<Contract, Position>> positions;
};

struct OrderCombination {
    int32_t longField0 = 0;
    Contract contract;
    Order order;
};

struct CancelOrderData {
    int32_t longField0 = 0;
    int32_t longField1 = 0;
};

// Five doubles of 8 bytes make 40; a field added or widened stops the build here.
static_assert(sizeof(FeeInfo) == 40, "FeeInfo is 40 bytes");
static_assert(sizeof(OrderCombination) == 176, "OrderCombination is 176 bytes");
static_assert(sizeof(CancelOrderData) == 8, "CancelOrderData is 8 bytes");
// Position and AccountState are absent because they own a string and a vector, which a byte copy
// would not duplicate.
static_assert(std::is_trivially_copyable<AccountDetail>::value && std::is_trivially_copyable<FeeInfo>::value &&
                  std::is_trivially_copyable<OrderCombination>::value &&
                  std::is_trivially_copyable<CancelOrderData>::value,
              "plain records are copied by their bytes");
