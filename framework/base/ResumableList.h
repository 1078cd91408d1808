#pragma once
// A list reply that arrives in pieces is rolled back and read again from its
// header each time more bytes come; decoding every element again each time
// makes the cost grow with the square of the reply. A ResumableList keeps
// the elements an incomplete attempt decoded whole and where they ended, and
// the next attempt at the same message skips them: the message still stays
// in the queue until it is complete, is consumed whole, and reaches its
// handler's event once, with every element.
//
// One per list reply handler, used by the connection's worker only:
//
//     std::vector<T>& items = resume.begin(coder);   // at the message's list
//     resume.decode(coder, decodeElement, minBytes); // version, count, elements
//     ... the fields after the list ...
//     if (coder.isValid()) { event(items); resume.finish(); } else resume.suspend();
#include "framework/base/ListCodec.h"
#include "framework/base/RingQueue.h"

#include <cstdint>
#include <vector>

template <typename T>
class ResumableList {
public:
    // The list of the message at the front of the queue: the elements an
    // earlier attempt at this very message decoded, or none.
    std::vector<T>& begin(Coder& coder)
    {
        const RingQueue::Mark mark = coder.queue() ? coder.queue()->mark() : RingQueue::Mark{};
        m_resumed = m_active && mark == m_mark;
        if (!m_resumed) {
            m_items.clear();
            m_savedBytes = 0;
            m_mark = mark;
        }
        m_active = true;
        // An attempt that fails before reaching the elements keeps what the
        // last one saved.
        m_pendingBytes = m_savedBytes;
        return m_items;
    }

    // Reads the list's version and count, passes over the elements decoded
    // before and decodes the rest.
    template <typename DecodeElement>
    bool decode(Coder& coder, DecodeElement decodeElement, int minBytes = kMinListElementBytes)
    {
        int32_t version = 0;
        int32_t count = 0;
        coder.decode(version);
        coder.decode(count);
        if (!coder.isValid())
            return false;
        RingQueue& queue = *coder.queue();
        const int listStart = queue.usedBytes();
        if (m_savedBytes > 0)
            coder.skip(m_savedBytes);
        int elementsEnd = listStart - m_savedBytes;
        const int32_t remaining = count - static_cast<int32_t>(m_items.size());
        reserveElements(coder, remaining, m_items, minBytes);
        for (int32_t i = 0; i < remaining && coder.isValid(); ++i) {
            m_items.emplace_back();
            decodeElement(coder, m_items.back());
            if (!coder.isValid()) {
                m_items.pop_back();
                break;
            }
            elementsEnd = queue.usedBytes();
        }
        // Bytes of the whole elements now kept, counted from the list's first.
        m_pendingBytes = listStart - elementsEnd;
        return coder.isValid();
    }

    // An earlier attempt at this same message found it incomplete.
    bool resumed() const { return m_resumed; }

    // The message was complete and its event raised: nothing to keep.
    void finish()
    {
        m_items.clear();
        m_savedBytes = 0;
        m_active = false;
    }

    // The message was incomplete: the next attempt at it starts after the
    // elements decoded whole.
    void suspend() { m_savedBytes = m_pendingBytes; }

private:
    RingQueue::Mark m_mark;
    bool m_active = false;
    bool m_resumed = false;
    int m_savedBytes = 0;   // element bytes the next attempt skips
    int m_pendingBytes = 0; // element bytes this attempt decoded whole
    std::vector<T> m_items;
};
