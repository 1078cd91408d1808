#pragma once
// Hand-written wire forms of the nested records, for tests that need them
// inside bigger records and lists.
#include "tests/kvex/WireBytes.h"

#include <string>

namespace kvextest {

// Contract: version, contractId (only from version 1), five texts.
inline WireBytes contractBytes(int32_t version, int32_t id, const std::string& symbol,
                               const std::string& secType = "FUT", const std::string& exchange = "SHFE",
                               const std::string& currency = "CNY", const std::string& localSymbol = "loc")
{
    WireBytes w;
    w.i32(version);
    if (version >= 1)
        w.i32(id);
    w.text(symbol).text(secType).text(exchange).text(currency).text(localSymbol);
    return w;
}

// Order: version, long0, long1, text0, long2, text1, two doubles, and from
// version 1 intField0 and the three enumerations.
inline WireBytes orderBytes(int32_t version, int32_t base)
{
    WireBytes w;
    w.i32(version).i32(base).i32(base + 1).text("t0").i32(base + 2).text("t1").f64(base + 0.5).f64(base + 0.25);
    if (version >= 1)
        w.i32(base + 3).i32(base + 4).i32(base + 5).i32(base + 6);
    return w;
}

// OrderState: version, intField2, intField0, intField1, doubleField0.
inline WireBytes orderStateBytes(int32_t field2, int32_t field0, int32_t field1, double d)
{
    return WireBytes().i32(0).i32(field2).i32(field0).i32(field1).f64(d);
}

} // namespace kvextest
