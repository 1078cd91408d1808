#pragma once
// The trading library's request interface of the single-connection client:
// a connect, the batch requests and request 7, and operations that nothing in
// the library implements or calls (their places kept).
#include "kvex/OtherRecords.h"

#include <vector>

namespace kvex {

class EClient {
public:
    virtual ~EClient() = default;
    // What the heartbeat uses to reconnect.
    virtual bool connect(const char* host, int port) = 0;
    virtual void reserved3() = 0;
    virtual void reserved4() = 0;
    virtual void reserved5() = 0;
    virtual void reserved6() = 0;
    virtual void reserved7() = 0;
    virtual void reserved8() = 0;
    virtual void reserved9() = 0;
    virtual void reserved10() = 0;
    virtual void reserved11() = 0;
    virtual void reserved12() = 0;
    virtual bool placeBatchOrder(const std::vector<OrderCombination>* orders) = 0;
    virtual void reserved14() = 0;
    virtual bool cancelBatchOrder(const std::vector<CancelOrderData>* cancels) = 0;
    virtual void reserved16() = 0;
    virtual bool request7(int value) = 0;
};

} // namespace kvex
