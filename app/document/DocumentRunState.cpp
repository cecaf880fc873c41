/*
 * Implements the waiting turn and the locked copies of the run state. The turn's mutex guards only
 * its flag and is released while the turn lasts, so TryTake can refuse at once. New status leaves
 * the levels unchanged until TakeLevelsFromStatus copies them.
 */
#include "document/DocumentRunState.h"

bool CDocumentTurn::TryTake()
{
    std::lock_guard lock(m_lock);
    if (m_taken) return false;
    m_taken = true;
    return true;
}

void CDocumentTurn::Take()
{
    std::unique_lock lock(m_lock);
    m_given.wait(lock, [this] { return !m_taken; });
    m_taken = true;
}

void CDocumentTurn::Give()
{
    {
        std::lock_guard lock(m_lock);
        m_taken = false;
    }
    // Each woken waiter rechecks the flag under the lock, so one takes the turn and the others
    // wait again.
    m_given.notify_all();
}

DeviceStatus CDocumentRunState::GetStatus() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

void CDocumentRunState::SetStatus(const DeviceStatus& status)
{
    std::lock_guard lock(m_lock);
    m_status = status;
}

void CDocumentRunState::SetProgress(BYTE percent)
{
    std::lock_guard lock(m_lock);
    m_status.Progress = percent;
}

void CDocumentRunState::GetLevels(ChannelMask levels[2]) const
{
    std::lock_guard lock(m_lock);
    levels[0] = m_levels[0];
    levels[1] = m_levels[1];
}

void CDocumentRunState::TakeLevelsFromStatus()
{
    std::lock_guard lock(m_lock);
    m_levels[0] = m_status.Levels;
    m_levels[1] = m_status.PrevLevels;
}

DeviceInfo CDocumentRunState::GetDeviceInfo() const
{
    std::lock_guard lock(m_lock);
    return m_info;
}

void CDocumentRunState::SetDeviceInfo(const DeviceInfo& info)
{
    std::lock_guard lock(m_lock);
    m_info = info;
}
