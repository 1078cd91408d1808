#include "kvex/batch/BatchTask.h"

#include "framework/base/Coder.h"
#include "framework/base/RingQueue.h"
#include "framework/base/SharedEngine.h"
#include "kvex/OtherRecordCodec.h"
#include "kvex/batch/KVEXImp.h"

#include <algorithm>

namespace {

bool encodeBatch(Coder& coder, const std::vector<OrderCombination>& batch)
{
    return kvex::encodeOrderCombinationVector(coder, batch);
}

bool encodeBatch(Coder& coder, const std::vector<CancelOrderData>& batch)
{
    return kvex::encodeCancelOrderDataVector(coder, batch);
}

} // namespace

template <typename Element>
BatchTask<Element>::~BatchTask()
{
    if (m_owner != nullptr)
        m_owner->release();
}

template <typename Element>
void BatchTask<Element>::start(KVEXImp* owner, const std::vector<Element>& list)
{
    owner->addRef();
    m_owner = owner;
    m_orders = list;
    sharedEngine()->engine()->taskPool()->addTask(this);
}

template <typename Element>
bool BatchTask<Element>::tooLargeForTheQueue(const std::vector<Element>& batch)
{
    // The message as it would go on the wire, into an empty queue of the
    // connections' size.
    RingQueue scratch(MessageConnection<KVEXImp>::kQueueBytes);
    Coder coder(&scratch);
    RingQueueTransaction transaction(scratch);
    coder.encode(int32_t{1});
    coder.encode(int32_t{0});
    encodeBatch(coder, batch);
    return !coder.isValid();
}

template <typename Element>
size_t BatchTask<Element>::sendWhole(const std::vector<Element>& batch)
{
    if (send(batch))
        return batch.size();
    if (batch.size() < 2 || !tooLargeForTheQueue(batch))
        return 0; // it fits once the queue has room: tried again later
    // Never fits as one message: the same elements as two, in order.
    const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
    const size_t first = sendWhole(std::vector<Element>(batch.begin(), middle));
    if (first < static_cast<size_t>(middle - batch.begin()))
        return first;
    return first + sendWhole(std::vector<Element>(middle, batch.end()));
}

template <typename Element>
intptr_t BatchTask<Element>::run()
{
    // The list is walked by position and cut once at the end, so nothing of
    // it moves while batches are taken from it.
    size_t sent = 0;
    while (sent < m_orders.size()) {
        const size_t batch = m_batchLeft != 0 ? m_batchLeft : kBatchSize;
        const size_t count = std::min(batch, m_orders.size() - sent);
        const auto first = m_orders.begin() + static_cast<std::ptrdiff_t>(sent);
        const size_t queued = sendWhole(std::vector<Element>(first, first + static_cast<std::ptrdiff_t>(count)));
        sent += queued;
        // A batch cut into pieces may stop after some of them: its rest goes
        // first next time, as a batch of its own, not merged with the next.
        m_batchLeft = count - queued;
        if (queued < count)
            break;
    }
    m_orders.erase(m_orders.begin(), m_orders.begin() + static_cast<std::ptrdiff_t>(sent));
    return 0;
}

template <typename Element>
void BatchTask<Element>::done(intptr_t)
{
    if (!m_orders.empty() && m_owner != nullptr && m_owner->socket()->isValid()) {
        sharedEngine()->engine()->taskPool()->addTask(this);
        return;
    }
    delete this;
}

bool BachOrderTask::send(const std::vector<OrderCombination>& batch)
{
    return owner()->placeBatchOrder(&batch);
}

bool BachCancelOrderTask::send(const std::vector<CancelOrderData>& batch)
{
    return owner()->cancelBatchOrder(&batch);
}

template class BatchTask<OrderCombination>;
template class BatchTask<CancelOrderData>;
