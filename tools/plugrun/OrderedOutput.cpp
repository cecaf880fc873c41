/*
 * Producer threads share one mutex, and there is no separate writer thread: a call that takes,
 * hands over or ends something also writes whatever the current turn allows its own producer to
 * write. A producer begins a part, takes and hands over its blocks, ends the part, and closes once
 * after its last one. m_turn only grows, and together with the producer noted in each part it
 * decides who may write; m_turnPassed wakes those waiting for it to move.
 */
#include "OrderedOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Trace.h"

COrderedOutput::COrderedOutput(std::FILE* out, size_t parts, int producers, size_t blockBytes, size_t blocksEach)
    : m_out(out),
      m_descriptor(-1),
      m_blockBytes(blockBytes),
      m_reserved(ReserveBytes(blockBytes * blocksEach * static_cast<size_t>(producers))),
      m_parts(parts),
      m_free(static_cast<size_t>(producers)),
      m_lastBegun(static_cast<size_t>(producers), 0)
{
    // Blocks go to the descriptor past the stream's buffer, so text still buffered there would
    // come out after the items.
    if (std::fflush(out) != 0) {
        VYN_TRACE("plugrun", "the output refused what was written before the items: %s", std::strerror(errno));
        m_failed = true;
    }
    m_descriptor = fileno(out);
    char* blocks = reinterpret_cast<char*>(m_reserved.get());
    if (blocks == nullptr) {
        m_heapBlocks.reset(new char[blockBytes * blocksEach * static_cast<size_t>(producers)]);
        blocks = m_heapBlocks.get();
    }
    for (std::vector<char*>& free : m_free)
        for (size_t k = 0; k < blocksEach; ++k, blocks += blockBytes)
            free.push_back(blocks);
}

void COrderedOutput::BeginPart(int producer, size_t part)
{
    const std::lock_guard lock(m_mutex);
    m_parts[part].producer = producer;
    // Close compares this with m_turn: after part 6 it holds 7, and m_turn reaches 7 once part 6
    // is written out. A producer that began nothing keeps 0 and never waits.
    m_lastBegun[static_cast<size_t>(producer)] = part + 1;
}

char* COrderedOutput::Take(int producer)
{
    std::unique_lock lock(m_mutex);
    std::vector<char*>& free = m_free[static_cast<size_t>(producer)];
    // Only the producer's own writes refill its list, so it tries them again after each wake-up,
    // whoever passed the turn.
    for (WriteTurns(producer, lock); free.empty(); WriteTurns(producer, lock))
        m_turnPassed.wait(lock);
    char* block = free.back();
    free.pop_back();
    return block;
}

void COrderedOutput::Hand(int producer, size_t part, char* block, size_t bytes)
{
    std::unique_lock lock(m_mutex);
    m_parts[part].blocks.push_back({block, bytes});
    WriteTurns(producer, lock);
}

void COrderedOutput::EndPart(int producer, size_t part)
{
    std::unique_lock lock(m_mutex);
    m_parts[part].ended = true;
    WriteTurns(producer, lock);
}

void COrderedOutput::Close(int producer)
{
    std::unique_lock lock(m_mutex);
    const size_t lastBegun = m_lastBegun[static_cast<size_t>(producer)];
    for (WriteTurns(producer, lock); m_turn < lastBegun; WriteTurns(producer, lock))
        m_turnPassed.wait(lock);
}

bool COrderedOutput::Failed() const
{
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

void COrderedOutput::WriteTurns(int producer, std::unique_lock<std::mutex>& lock)
{
    while (m_turn < m_parts.size() && m_parts[m_turn].producer == producer) {
        Part& part = m_parts[m_turn];
        if (part.next < part.blocks.size()) {
            // Only this producer hands blocks for the part, and it is here: the part stays as it is.
            const Handed handed = part.blocks[part.next++];
            // After a failure the blocks are still given back and the turns still pass, so no
            // producer is left waiting.
            const bool write = !m_failed;
            lock.unlock();
            const bool written = write && WriteOut(handed.block, handed.bytes);
            // Saved before locking again, which might change errno.
            const int error = errno;
            lock.lock();
            if (write && !written) {
                VYN_TRACE("plugrun", "the output refused %zu bytes: %s", handed.bytes, std::strerror(error));
                m_failed = true;
            }
            m_free[static_cast<size_t>(producer)].push_back(handed.block);
        } else if (part.ended) {
            part.blocks = {};  // a long listing has many parts
            ++m_turn;
            m_turnPassed.notify_all();
        } else {
            return;
        }
    }
}

bool COrderedOutput::WriteOut(const char* bytes, size_t count)
{
    if (m_descriptor < 0) return std::fwrite(bytes, 1, count, m_out) == count;
    while (count > 0) {
        const ssize_t written = ::write(m_descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // The system may accept less than asked: if it takes 65536 bytes of 262144, the loop goes
        // on with the other 196608.
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}
