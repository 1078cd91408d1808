#pragma once
// What every trading record a decoder hands out must hold, whatever bytes it
// came from: each character-array field keeps a terminating NUL.
#include "kvex/OtherRecords.h"
#include "kvex/QueryRecords.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstring>

template <size_t N>
void checkTerminated(const char (&field)[N])
{
    CHECK(std::memchr(field, '\0', N) != nullptr);
}

inline void check(const Contract& c)
{
    checkTerminated(c.symbol);
    checkTerminated(c.secType);
    checkTerminated(c.exchange);
    checkTerminated(c.currency);
    checkTerminated(c.localSymbol);
}

inline void check(const Order& o)
{
    checkTerminated(o.textField0);
    checkTerminated(o.textField1);
}

inline void check(const OrderList& o)
{
    check(o.contract);
    check(o.order);
}

inline void check(const PositionStruct& p)
{
    check(p.contract);
}

inline void check(const ProfitStruct& p)
{
    checkTerminated(p.textField0);
    checkTerminated(p.textField1);
    checkTerminated(p.textField2);
}

inline void check(const Level1Value& v)
{
    checkTerminated(v.value);
}

inline void check(const AccountState& s)
{
    for (const auto& pair : s.positions)
        check(pair.first);
}
