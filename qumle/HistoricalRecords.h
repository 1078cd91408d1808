#pragma once
// The records that cross the historical-data library's boundary. Their
// layouts are part of the interface: callers fill HistoricalDataRequest, and
// callers (the Java bridge among them) read BarData and TickData field by field.
#include "kvex/Contract.h"

#include <cstddef>
#include <cstdint>

// One historical bar.
struct BarData {
    Contract contract;
    int32_t dateTime = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double ystClose = 0;
    int64_t volume = 0;
    int64_t iTurover = 0; // turnover as an integer (unlike TickData::turover)
    int32_t matchItems = 0;
};

// One historical tick. volume comes before turover here.
struct TickData {
    Contract contract;
    int32_t dateTime = 0;
    double tickPrice = 0;
    int64_t volume = 0;
    double turover = 0;
    int32_t matchItems = 0;
};

// One element of a request list (QUMLEReqHistoricalDataVec).
struct HistoricalDataRequest {
    int32_t tickerId = 0;
    Contract contract;
    int32_t param1 = 0;
    int32_t param2 = 0;
    int32_t param3 = 0;
    int32_t param4 = 0;
    int32_t param5 = 0;
};

static_assert(sizeof(BarData) == 168, "BarData is 168 bytes");
static_assert(offsetof(BarData, open) == 104 && offsetof(BarData, matchItems) == 160,
              "BarData keeps natural alignment");
static_assert(sizeof(TickData) == 136, "TickData is 136 bytes");
static_assert(offsetof(TickData, volume) == 112 && offsetof(TickData, matchItems) == 128,
              "TickData keeps natural alignment");
static_assert(sizeof(HistoricalDataRequest) == 124, "HistoricalDataRequest is 124 bytes");
static_assert(offsetof(HistoricalDataRequest, param1) == 104, "HistoricalDataRequest has no padding");
