#pragma once
// The sampling a held capture was taken with, kept beside the settings record the page edits for
// the next run. A document's record holds one clock and one rate, so it cannot keep both the
// capture's time base and the next run's: until a new capture is read the host is told the
// capture's rate, a save while the record's time base differs from the capture's keeps the
// fields that make the capture's time base (the samples are worth more than the next run's
// choice) and every other field as the page has it, and a page confirmed with such a change
// tells the user what is kept, once for each change.
#include <mutex>
#include <optional>
#include <string>

#include "CaptureSettings.h"
#include "platform/core/Trace.h"

namespace gen2 {

// The rate the host shows a capture in; 0 (none) when it counts the external clock's edges.
float TimeBase(const K8322ASettings& s);
float TimeBase(const QX8351Settings& s);

// The fields a record's time base is made of, as flags: what TimeBase reads of that record.
inline constexpr unsigned kClockSourceField = 1u;
inline constexpr unsigned kRateField = 2u;         // the sample rate, with the unit it is shown in
inline constexpr unsigned kTimeDisplayField = 4u;  // with the external clock: sample numbers, or times
unsigned TimeBaseFields(const K8322ASettings& s);
unsigned TimeBaseFields(const QX8351Settings& s);
// `record` with the fields of `captured`'s time base put in; its other fields stay.
K8322ASettings WithTimeBaseOf(K8322ASettings record, const K8322ASettings& captured);
QX8351Settings WithTimeBaseOf(QX8351Settings record, const QX8351Settings& captured);

// A sampling as the user is told it: the external clock, or the time base's rate, and the fields
// that make it.
struct SamplingName {
    bool externalClock = false;
    float timeBase = 0;  // with the external clock: nonzero where samples are timed at this rate
    unsigned fields = kClockSourceField;
};
template <class Settings>
SamplingName NameOf(const Settings& s)
{
    return SamplingName{s.ClockSource == 1, TimeBase(s), TimeBaseFields(s)};
}

// The box's text: a save keeps the fields of the capture's time base and every other setting as
// confirmed, `chosen` waits for the next capture. Chinese or English.
std::string CaptureKeepsItsSamplingText(SamplingName captured, SamplingName chosen, bool chinese);
// Shows that text in a message box, in Chinese for code page 936, else in English.
void TellCaptureKeepsItsSampling(SamplingName captured, SamplingName chosen, int codePage);

template <class Settings>
class CCapturedSampling {
public:
    // A run started with `settings` (a copy that points at nothing the device owns).
    void Started(const Settings& settings)
    {
        const std::lock_guard guard(m_lock);
        m_started = settings;
    }
    // After a read-out: the store holds the capture of the run started last, or (`held` false) none.
    void Read(bool held)
    {
        const std::lock_guard guard(m_lock);
        m_captured = held ? m_started : std::nullopt;
        m_told.reset();
    }
    // After a document's load: the store holds a capture taken with `settings`, or none.
    void Loaded(const Settings& settings, bool held)
    {
        const std::lock_guard guard(m_lock);
        m_captured = held ? std::optional<Settings>(settings) : std::nullopt;
        m_told.reset();
    }
    // The rate to tell the host: the held capture's, else that of `record`.
    float Rate(const Settings& record) const
    {
        const std::lock_guard guard(m_lock);
        return TimeBase(m_captured ? *m_captured : record);
    }
    // The record a document keeps with the capture: `record`, with the fields of the capture's
    // time base put back where `record` would give the capture another one.
    Settings ToKeep(const Settings& record) const
    {
        const std::lock_guard guard(m_lock);
        if (!m_captured || TimeBase(*m_captured) == TimeBase(record)) return record;
        VYN_TRACE("gen2", "store: the settings changed the capture's time base; the capture's is kept");
        return WithTimeBaseOf(record, *m_captured);
    }
    // A page confirmed `confirmed`: tells the user when that gives the next run another time base
    // than the held capture's, unless that very change was told already.
    void Confirmed(const Settings& confirmed, int codePage)
    {
        SamplingName captured;
        {
            const std::lock_guard guard(m_lock);
            const float chosen = TimeBase(confirmed);
            if (!m_captured || chosen == TimeBase(*m_captured)) {
                m_told.reset();  // nothing differs: a later change away is a new one
                return;
            }
            if (m_told == chosen) return;
            m_told = chosen;
            captured = NameOf(*m_captured);
        }
        TellCaptureKeepsItsSampling(captured, NameOf(confirmed), codePage);  // unlocked while the box waits
    }

private:
    mutable std::mutex m_lock;
    std::optional<Settings> m_started;
    std::optional<Settings> m_captured;
    std::optional<float> m_told;  // the time base the user was told of for the capture held
};

}  // namespace gen2
