#pragma once
// The two ways a simulated analyzer answers the host: command replies waiting on the reply pipe,
// and a block of bytes (samples, live levels) that the host reads from a bulk pipe in chunks.
// Both take the faults that can strike a read from the model's fault injector.
//
//   CReplyQueue replies;                     CBulkSource bulk;
//   replies.Clear();  // a new command       bulk.Assign(bytes);  // read-back ready
//   replies.Push(reply);                     return bulk.Read(m_faults, buffer, length, transferred);
//   return replies.Read(m_faults, buffer, length, transferred, corrupt);
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "blocks/FaultInjector.h"
#include "platform/usb/UsbSimBus.h"

namespace vynsim {

class CReplyQueue {
public:
    // What a late reply does: stays queued until the next read or the next command clears the
    // queue, or outlives the next command and comes before any newer reply (the analyzer was
    // only slow).
    enum class LateReply { DroppedByNextCommand, ArrivesWithNextRead };
    // Spoils a reply for SimFault::WrongReply (another opcode, a foreign identity).
    using Corrupt = std::function<void(std::vector<uint8_t>& reply)>;

    explicit CReplyQueue(LateReply late = LateReply::DroppedByNextCommand) : m_late(late) {}

    // A new command discards the replies nobody read.
    void Clear() { m_replies.clear(); }
    void Push(std::vector<uint8_t> reply) { m_replies.push_back(std::move(reply)); }

    DWORD Read(CFaultInjector& faults, BYTE* buffer, DWORD length, DWORD* transferred, const Corrupt& corrupt)
    {
        *transferred = 0;
        if (!m_delayed.empty()) {
            m_replies.push_front(std::move(m_delayed));  // it arrives now, before any newer one
            m_delayed.clear();
        }
        if (m_replies.empty()) return UsbError::Timeout;
        if (m_late == LateReply::DroppedByNextCommand && faults.Take(SimFault::LateReply)) return UsbError::Timeout;
        std::vector<uint8_t> reply = std::move(m_replies.front());
        m_replies.pop_front();
        if (m_late == LateReply::ArrivesWithNextRead && faults.Take(SimFault::LateReply)) {
            m_delayed = std::move(reply);  // this read times out; the reply comes with the next
            return UsbError::Timeout;
        }
        if (corrupt && faults.Take(SimFault::WrongReply)) corrupt(reply);
        DWORD n = std::min<DWORD>(length, DWORD(reply.size()));
        if (faults.Take(SimFault::ShortTransfer)) n /= 2;
        std::memcpy(buffer, reply.data(), n);
        *transferred = n;
        return UsbError::Success;
    }

private:
    LateReply m_late;
    std::deque<std::vector<uint8_t>> m_replies;
    std::vector<uint8_t> m_delayed;
};

class CBulkSource {
public:
    // The bytes the host reads next, from the first; what was left unread is dropped.
    void Assign(size_t bytes)
    {
        m_bytes.assign(bytes, 0);
        m_position = 0;
    }
    void Clear() { Assign(0); }
    uint8_t* Data() { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }

    // The next chunk of at most `length` bytes; nothing left is a time-out. A short transfer
    // ends the block: the rest never comes.
    DWORD Read(CFaultInjector& faults, BYTE* buffer, DWORD length, DWORD* transferred)
    {
        *transferred = 0;
        const size_t left = m_bytes.size() - m_position;
        if (left == 0) return UsbError::Timeout;
        DWORD n = DWORD(std::min<size_t>(length, left));
        if (faults.Take(SimFault::ShortTransfer)) {
            n /= 2;
            m_bytes.resize(m_position + n);
        }
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        *transferred = n;
        return UsbError::Success;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

}  // namespace vynsim
