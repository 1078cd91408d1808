#pragma once
// The historical-data library's event interface. Note the slot order:
// disconnected before connected (the trading library's is the other way).
#include "framework/Platform/Ref.h"
#include "qumle/HistoricalRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qumle {

class EWrapper : public QX::Ref {
public:
    virtual void disconnected() = 0;
    virtual void connected() = 0;
    virtual void error(int32_t tickId, int32_t code, const std::string& message) = 0;
    virtual void historicalData(int32_t tickerId, const std::vector<BarData>& bars, int32_t sendFlag) = 0;
    virtual void historicalTickData(int32_t tickerId, const std::vector<TickData>& ticks, int32_t sendFlag) = 0;
};

} // namespace qumle
