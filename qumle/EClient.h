#pragma once
// The historical-data library's request interface (the trading library has a
// different, larger one; namespaces keep them apart).
#include "kvex/Contract.h"

#include <cstdint>

namespace qumle {

class EClient {
public:
    virtual ~EClient() = default;
    virtual bool connect(const char* host, int port) = 0;
    virtual int disconnect() = 0;
    virtual bool reqHistoricalData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                                   int32_t param3, int32_t param4, int32_t param5) = 0;
    virtual bool reqHistoricalTickData(int32_t tickerId, const Contract* contract, int32_t param1, int32_t param2,
                                       int32_t param3) = 0;
};

} // namespace qumle
