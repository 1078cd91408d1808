#pragma once
// Sends a long list of orders (or cancels) through a KVEXImp in batches of
// 300, from the process-wide pool, retrying what did not fit while the
// client's connection stays open.
#include "framework/base/Task.h"
#include "kvex/OtherRecords.h"

#include <cstddef>
#include <vector>

class KVEXImp;

template <typename Element>
class BatchTask : public QX::Task {
public:
    static constexpr size_t kBatchSize = 300;

    BatchTask() = default;
    ~BatchTask() override;
    BatchTask(const BatchTask&) = delete;
    BatchTask& operator=(const BatchTask&) = delete;

    // Takes a reference on the owner, copies the list and posts the task.
    void start(KVEXImp* owner, const std::vector<Element>& list);

    intptr_t run() override;
    // Posted again while elements remain and the owner's socket is open;
    // otherwise the owner is released and the task deleted.
    void done(intptr_t result) override;

    const std::vector<Element>& remaining() const { return m_orders; }

protected:
    // One batch on the owner: its request of this element kind.
    virtual bool send(const std::vector<Element>& batch) = 0;
    // The batch alone would not fit even into an empty send queue.
    static bool tooLargeForTheQueue(const std::vector<Element>& batch);
    KVEXImp* owner() const { return m_owner; }

private:
    // Sends batch, cut into consecutive smaller messages of the same form
    // where it is too large for any queue; how many of its elements, from
    // its start, went into the queue (fewer when a piece did not fit now).
    size_t sendWhole(const std::vector<Element>& batch);

    std::vector<Element> m_orders;
    // The elements at the front of m_orders that are left of a batch an
    // earlier run began; 0: the next batch is a new one.
    size_t m_batchLeft = 0;
    KVEXImp* m_owner = nullptr;
};

class BachOrderTask : public BatchTask<OrderCombination> {
protected:
    bool send(const std::vector<OrderCombination>& batch) override;
};

class BachCancelOrderTask : public BatchTask<CancelOrderData> {
protected:
    bool send(const std::vector<CancelOrderData>& batch) override;
};
