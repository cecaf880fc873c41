/*
 * Simulates an analyzer on the simulated USB bus that answers commands, takes a rate image, keeps
 * registers and records generated levels in a ring with repeat compression. Transfer routes
 * packets to the command, register and image handlers; replies are queued for PIPE00, while a bulk
 * read prepares ring records for PIPE02. A capture needs an arm and then a start, and moves
 * forward only when the host reads the status register, each read taking a batch of samples. Each
 * group of samples is checked for the trigger, then stored or counted as a repeat. The loaded
 * image sets both the sample timing and the group size.
 */
#include "drivers/sim/QX7134Model.h"

#include <algorithm>
#include <cstring>

namespace vynsim {

using namespace qx7134wire;

namespace {

constexpr uint16_t kFirmware = 0x0102;
constexpr uint16_t kVersionWord = 0x0134;
constexpr uint64_t kTicksPer100MHzSample = 2;
// Eight ticks of 5 ns hold a whole number of samples at each undivided rate: 4 at 100 MHz, 8 at
// 200 MHz and 20 at 500 MHz.
constexpr uint64_t kStartAlignTicks = 8;

// The two clock channels: a fast and a slow clock, independent of channels 0-31.
SignalGenerator ClockChannels()
{
    SignalGenerator g;
    g.AddTrack(Track{{0, 1}, 10, 0});
    g.AddTrack(Track{{0, 1}, 700, 1});
    return g;
}

}  // namespace

CQX7134Model::CQX7134Model(SignalGenerator generator) : m_generator(std::move(generator)), m_clocks(ClockChannels())
{
    // The rings get their size here as well as in StartCapture, because the host may read pointers
    // or records before it has started a capture.
    m_values.Reset(kRingRecords);
    m_markers.Reset(kRingRecords);
}

std::shared_ptr<CQX7134Model> CQX7134Model::Attach(int index)
{
    auto device = std::make_shared<CQX7134Model>(SignalGenerator::Default());
    // The path is set before attaching because later lookups and the unplug fault find the device
    // on the bus by this same string.
    device->m_path = "sim-QX7134-" + std::to_string(index);
    if (!CSimUsbBus::Instance().Attach(kInterfaceGuid, device->m_path, device, "QX7134")) return nullptr;
    return device;
}

bool CQX7134Model::HasPipe(const std::string& name) const
{
    return name == "PIPE00" || name == "PIPE01" || name == "PIPE02" || name == "PIPE03";
}

void CQX7134Model::InjectFault(SimFault fault, int skip)
{
    std::lock_guard guard(m_lock);
    m_faults.Arm(fault, skip);
}

void CQX7134Model::SetSamplesPerPoll(uint64_t samples)
{
    std::lock_guard guard(m_lock);
    m_time.SetSamplesPerPoll(samples);
}

SimCaptureRecord CQX7134Model::LastCapture() const
{
    std::lock_guard guard(m_lock);
    return m_record;
}

void CQX7134Model::SetDeviceNumber(uint32_t number)
{
    std::lock_guard guard(m_lock);
    m_deviceNumber = number;
}

int CQX7134Model::ImageDownloads() const
{
    std::lock_guard guard(m_lock);
    return m_imageDownloads;
}

Image CQX7134Model::LoadedImage() const
{
    std::lock_guard guard(m_lock);
    return m_image;
}

std::array<uint8_t, 4> CQX7134Model::ClockRegister() const
{
    std::lock_guard guard(m_lock);
    return m_clock;
}

std::array<uint8_t, 4> CQX7134Model::DacRegister() const
{
    std::lock_guard guard(m_lock);
    return m_dac;
}

std::array<uint8_t, 16> CQX7134Model::TriggerRegister() const
{
    std::lock_guard guard(m_lock);
    return m_trigger;
}

uint16_t CQX7134Model::PreTriggerRegister() const
{
    std::lock_guard guard(m_lock);
    return m_preTrigger;
}

int CQX7134Model::RepeatRecordsWritten() const
{
    std::lock_guard guard(m_lock);
    return m_repeatRecords;
}

bool CQX7134Model::Wrapped() const
{
    std::lock_guard guard(m_lock);
    return m_values.Wrapped();
}

// ---- Time and levels ---------------------------------------------------------------------------

int CQX7134Model::RecordsPerGroup() const
{
    // With no image loaded the group size is 1, as at 100 MHz, so the pointer arithmetic still has
    // a valid step.
    if (m_image == Image::Mhz500) return 4;
    return m_image == Image::Mhz200 ? 2 : 1;
}

// Generator ticks are 5 ns: a 100 MHz sample takes 2 (times the divider), a 200 MHz one 1 and a
// 500 MHz one 2/5.
uint64_t CQX7134Model::TickOf(uint64_t n) const
{
    // Multiplying before dividing keeps the 2/5 ratio exact over long captures. Samples 0 to 5
    // fall on ticks 0, 0, 0, 1, 1 and 2 after the start, so neighbours can share a tick.
    if (m_image == Image::Mhz500) return m_startTick + n * 2 / 5;
    if (m_image == Image::Mhz200) return m_startTick + n;
    // The first clock byte switches the divider on and the other three hold it less one. Bytes 1,
    // 4, 0, 0 divide by 5, so a sample takes 10 ticks; a first byte of 0 ignores the rest.
    const uint64_t divider = m_clock[0] ? (Get32(m_clock.data()) >> 8) + 1 : 1;
    return m_startTick + n * kTicksPer100MHzSample * divider;
}

uint8_t CQX7134Model::ClocksAt(uint64_t tick) const { return uint8_t(m_clocks.Level(tick) & kClockBits); }

// The answer is worked out afresh from the present image, clock register and start tick, not from
// what was recorded. Ask before loading another image, changing the divider or starting again. The
// number counts samples from the capture's start and is not a ring position.
uint32_t CQX7134Model::ExpectedSample(uint64_t n) const
{
    std::lock_guard guard(m_lock);
    return m_generator.Level(TickOf(n));
}

uint32_t CQX7134Model::ExpectedClocks(uint64_t n) const
{
    std::lock_guard guard(m_lock);
    return ClocksAt(TickOf(n));
}

// ---- Transfers ---------------------------------------------------------------------------------

DWORD CQX7134Model::Transfer(const std::string& pipe, UsbDirection direction, BYTE* buffer, DWORD length,
                             DWORD* transferred, DWORD)
{
    std::lock_guard guard(m_lock);
    *transferred = 0;
    // The fault is taken before the pipe is looked at, so a packet lost this way has no effect on
    // the device and reports 0 bytes.
    if (m_faults.Take(SimFault::Timeout)) return UsbError::Timeout;
    const bool in = direction == UsbDirection::In;
    if (pipe == "PIPE01" && !in) {
        // The queue is cleared before the packet is handled, since handling may push the new
        // reply. It also means the closing reply of an image must be read before the next PIPE01
        // write.
        m_replies.Clear();
        // a register write of 7 data bytes is as long as a command: the code tells them apart
        const bool command = buffer[0] == kCmdImageDownload || buffer[0] == kCmdDeviceInfo;
        if (command && length == kCommandSize)
            HandleCommand(buffer);
        else
            HandleRegisterPacket(buffer, length);
        // Handling a status read can detach the device through the unplug fault, so the write that
        // caused it already fails, with 0 bytes transferred.
        if (!CSimUsbBus::Instance().Find(m_path)) return UsbError::DeviceNotConnected;
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE00" && in) {
        // The callback spoils the first byte, which in a command's reply is the echoed code, so a
        // host that checks the echo can notice.
        return m_replies.Read(m_faults, buffer, length, transferred,
                              [](std::vector<uint8_t>& reply) { reply[0] ^= 0x5A; });
    }
    if (pipe == "PIPE03" && !in) {
        HandleImage(buffer, length);
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE02" && in) return m_bulkIn.Read(m_faults, buffer, length, transferred);
    return UsbError::Timeout;
}

void CQX7134Model::QueueReply(std::vector<uint8_t> reply) { m_replies.Push(std::move(reply)); }

// A command whose second byte is not the complement of the first is not one: no reply.
void CQX7134Model::HandleCommand(const uint8_t* packet)
{
    // For example, code 0x12 must be followed by 0xED.
    if (packet[1] != uint8_t(255 - packet[0])) return;
    std::vector<uint8_t> reply(kReplySize, 0);
    reply[0] = packet[0];
    reply[1] = packet[1];
    if (packet[0] == kCmdDeviceInfo) {
        Put16(&reply[kInfoFirmware], kFirmware);
        Put16(&reply[kInfoVersion], kVersionWord);
        reply[kInfoConfigured] = m_configured ? 1 : 0;
        reply[kInfoPresence] = kPresentAndUsable;
        Put32(&reply[kInfoDeviceNumber], m_deviceNumber);
    } else if (packet[0] == kCmdImageDownload) {
        m_imageExpected = Get32(packet + 2);
        m_imageBytes.clear();
        // The device counts as unconfigured from here until the last image byte arrives, so an
        // information request in between reports 0. An announced length of 0 leaves it so, because
        // HandleImage then ignores data.
        m_configured = false;
        m_image = Image::None;
    } else {
        return;
    }
    QueueReply(std::move(reply));
}

// The image stand-ins name their rate: "rate=100", "rate=200" or "rate=500".
void CQX7134Model::HandleImage(const uint8_t* data, DWORD length)
{
    if (!m_imageExpected) return;
    m_imageBytes.append(reinterpret_cast<const char*>(data), length);
    // The image may come in pieces of any size. Nothing changes until the announced length is
    // reached, and only then is the text searched, so a tag split between two transfers is still
    // found.
    if (m_imageBytes.size() < m_imageExpected) return;
    // Zero marks the download as finished; further data on the pipe are ignored until a new
    // download command.
    m_imageExpected = 0;
    ++m_imageDownloads;
    m_configured = true;
    // An image with neither the 500 nor the 200 tag counts as 100 MHz, even if it has no tag at
    // all.
    m_image = m_imageBytes.find("rate=500") != std::string::npos   ? Image::Mhz500
              : m_imageBytes.find("rate=200") != std::string::npos ? Image::Mhz200
                                                                   : Image::Mhz100;
    QueueReply(std::vector<uint8_t>(kClosingReplySize, 0xA5));
}

void CQX7134Model::HandleRegisterPacket(const uint8_t* packet, DWORD length)
{
    // Malformed packets are dropped without a reply. The length is tested first, so the header
    // bytes examined after it are known to be there.
    if (length < DWORD(kRegisterHeader) || packet[1] != uint8_t(255 - packet[0]) || packet[2] != kTarget) return;
    const uint16_t address = uint16_t(Get16(packet + 3));
    const uint16_t count = uint16_t(Get16(packet + 5));
    switch (packet[0]) {
    case kOpRegisterWrite:
        // The stated count must match the packet's real length exactly, otherwise the write is
        // dropped and the registers keep their values.
        if (count <= kMaxWriteData && length == DWORD(kRegisterHeader + count))
            WriteRegister(address, packet + kRegisterHeader, count);
        break;
    case kOpRegisterRead: QueueReply(ReadRegister(address, count)); break;
    case kOpBulkRead: {
        // the records from the first record set, in ring order
        m_bulkIn.Assign(count);
        // The count is in bytes, so only whole records are filled in. The index wraps at the
        // ring's end, and the first-record register stays as it was, so repeating the request
        // gives the same place again.
        for (int i = 0; i < count / kRecordBytes; ++i) {
            const uint32_t at = (m_firstRecord + uint32_t(i)) % kRingRecords;
            uint8_t* record = m_bulkIn.Data() + size_t(i) * kRecordBytes;
            Put32(record, m_values.At(at));
            record[4] = uint8_t(m_markers.At(at));
        }
        break;
    }
    default: break;
    }
}

void CQX7134Model::WriteRegister(uint16_t address, const uint8_t* data, int length)
{
    if (address == kRegControl) {  // plain
        if (data[0] == kControlArm) {
            // Starting does not use up the arming; only a stop clears it here. A further start
            // therefore begins a new capture without another arm, even while one is running.
            m_armed = true;
        } else if ((data[0] == kControlStart || data[0] == kControlStartMode1) && m_armed) {
            StartCapture(data[0]);
        } else if (data[0] == kControlStop) {
            m_armed = false;
            if (m_running) {
                // Repeats still being counted are not in the ring yet; without this the stopped
                // capture would lose its last steady stretch.
                FlushRepeats();
                m_running = false;
            }
        }
        return;
    }
    if (!(address & kRegisterSpace)) return;
    const uint16_t reg = uint16_t(address & ~kRegisterSpace);
    if (reg == kRegClock && length == 4) std::memcpy(m_clock.data(), data, 4);
    if (reg == kRegDac && length == 4) {
        std::memcpy(m_dac.data(), data, 4);
        UpdateComparators(uint16_t(Get16(data)), uint16_t(Get16(data + 2)));
    }
    // The 16 trigger bytes may be written in parts, provided each part lies wholly inside the
    // block.
    if (reg >= kRegTrigger && reg + length <= kRegTrigger + 16)
        std::memcpy(&m_trigger[reg - kRegTrigger], data, size_t(length));
    if (reg == kRegPreTrigger && length == 2) m_preTrigger = uint16_t(Get16(data));
    if (reg == kRegFirstRecord && length == 2) m_firstRecord = uint16_t(Get16(data) % kRingRecords);
}

std::vector<uint8_t> CQX7134Model::ReadRegister(uint16_t address, int length)
{
    // A register or length not handled below still gets a reply of the requested size, filled with
    // zeros.
    std::vector<uint8_t> data(size_t(std::max(length, 0)), 0);
    const uint16_t reg = uint16_t(address & ~kRegisterSpace);
    if (!(address & kRegisterSpace)) return data;
    if (reg == kRegControl && length == kStatusBytes) {
        if (m_running && m_faults.Take(SimFault::UnplugInCapture)) {
            CSimUsbBus::Instance().Detach(m_path);
            return data;
        }
        // Reading the status is what drives the capture. It advances first, so the flags and
        // percentage below already include this batch.
        if (m_running) Advance(m_time.SamplesPerPoll());
        m_time.Poll();
        // This must match the post-trigger count in Advance. Limiting the pre-trigger to one less
        // than the ring keeps the result at least 1, which also protects the division.
        const uint64_t wanted = kRingRecords - std::min<uint64_t>(m_preTrigger, kRingRecords - 1);
        const uint32_t percent =
            m_running ? uint32_t(std::min<uint64_t>(99, m_recordsAfterTrigger * 100 / wanted)) : 100;
        // The percentage sits in the second byte. It stays 0 until the trigger, is held to 99
        // while running, and reads 100 whenever no capture runs, even before the first.
        Put32(&data[0], (m_running ? kStatusRunning : 0) | (m_triggered ? kStatusTriggered : 0) | percent << 8);
        Put32(&data[4], uint32_t(m_clocks.ClockFrequency(0) / 10));
        Put32(&data[8], uint32_t(m_clocks.ClockFrequency(1) / 10));
    } else if (reg == kRegControl && length == kFlagsBytes) {
        data[0] = uint8_t((m_values.Wrapped() ? kFlagWrapped : 0) | (m_triggered ? kFlagTriggered : 0));
    } else if (reg == kRegPointers && length == 4) {
        const int c = RecordsPerGroup();
        Put16(&data[0], m_triggerAddress);
        // Points to the first record of the last group written. Adding the ring size first keeps
        // the unsigned subtraction from going below zero: with the next position 0 and groups of 4
        // it gives the ring size less 4.
        Put16(&data[2], (m_values.next + kRingRecords - uint32_t(c)) % kRingRecords);
    } else if (reg == kRegLevels && length == kLevelsBytes) {
        const uint32_t levels = m_generator.Level(m_time.Now());
        const uint8_t clocks = ClocksAt(m_time.Now());
        Put32(&data[1], levels);
        data[5] = clocks;
        Put32(&data[6], m_previousLevels);
        data[10] = m_previousClocks;
        // The remembered levels are replaced only after they have gone into the reply, so each
        // read returns the present levels beside those of the read before.
        m_previousLevels = levels;
        m_previousClocks = clocks;
    } else if (reg == kRegComparators && length == 1) {
        data[0] = uint8_t((m_compareA ? 1 : 0) | (m_compareB ? 2 : 0));
    }
    return data;
}

// Each comparator reads 1 below its threshold; the hysteresis puts the switch going up above the
// switch going down.
void CQX7134Model::UpdateComparators(uint16_t wordA, uint16_t wordB)
{
    // A code between the two switching points leaves the output alone. With points 100 and 120, a
    // code of 120 gives 0, a following 110 keeps 0, and 100 gives 1.
    auto update = [](bool& output, uint16_t code, uint16_t up, uint16_t down) {
        if (output && code >= up) output = false;
        if (!output && code <= down) output = true;
    };
    update(m_compareA, wordA, kSwitchingCodes.aUp, kSwitchingCodes.aDown);
    update(m_compareB, wordB, kSwitchingCodes.bUp, kSwitchingCodes.bDown);
}

SimTriggerStep DecodeQX7134Trigger(const uint8_t* reg)
{
    constexpr int kFirstValue = 5, kSecondValue = 10, kMode = 15;
    constexpr uint8_t kLevelMode = 2;
    SimTriggerStep step;
    step.mask = Get32(&reg[0]);
    step.compare = 2;
    step.then.captures = true;
    // with no channel to compare, every sample holds, the first one too
    if (reg[kMode] == kLevelMode || step.mask == 0) {
        // Values are cut to the mask so that bits of ignored channels cannot affect the
        // comparison: mask 0x0F turns 0x35 into 0x05.
        step.value = Get32(&reg[kFirstValue]) & step.mask;
        return step;
    }
    // Outside level mode the trigger is a transition: the present sample is compared with the
    // second value and the previous sample with the first, and both must hold.
    step.value = Get32(&reg[kSecondValue]) & step.mask;
    step.value2 = Get32(&reg[kFirstValue]) & step.mask;
    step.compare2 = 2;
    step.secondIsPrevious = true;
    step.andCompares = true;
    return step;
}

// ---- Capture -----------------------------------------------------------------------------------

void CQX7134Model::StartCapture(uint8_t)
{
    m_values.Reset(kRingRecords);
    m_markers.Reset(kRingRecords);
    m_evaluator = CTriggerEvaluator{};
    m_running = true;
    m_triggered = false;
    m_sampleNumber = 0;
    m_recordsAfterTrigger = 0;
    m_triggerAddress = 0;
    // The remembered group belongs to the old capture; clearing this forces the first new group to
    // be written, even if its levels are the same.
    m_lastGroupUniform = false;
    m_repeats = 0;
    m_repeatRecords = 0;
    // a capture starts on a 40 ns boundary of the simulated time, so that the generator's
    // fastest clock gives whole repeated groups at 200 MHz as well as at 500 MHz
    m_startTick = (m_time.Now() + kStartAlignTicks - 1) / kStartAlignTicks * kStartAlignTicks;
    m_record = SimCaptureRecord{false, 0, 0xFFFFFFFF, 0, false, false};
}

bool CQX7134Model::TriggerFires(uint32_t sample, uint8_t)
{
    // The register is decoded for every sample, so a write during a capture counts from the next
    // sample on. The clock channels play no part in the trigger.
    return m_evaluator.Fires(DecodeQX7134Trigger(m_trigger.data()), sample, m_sampleNumber);  // no counter or timer
}

void CQX7134Model::WriteRecord(uint32_t value, uint8_t marker)
{
    // Both rings are written together, one entry each, so that a single position finds a value and
    // its marker.
    m_values.Write(value, 1);
    m_markers.Write(marker, 1);
    if (m_triggered) ++m_recordsAfterTrigger;
}

// A repeat group: its first record counts the groups it stands for plus one.
void CQX7134Model::FlushRepeats()
{
    // With groups of 2, three held repeats become the records 4 and 0, both carrying the repeat
    // marker. A whole group is written, so groups stay aligned in the ring.
    if (!m_repeats) return;
    const int c = RecordsPerGroup();
    for (int r = 0; r < c; ++r)
        WriteRecord(r == 0 ? m_repeats + 1 : 0, kRepeatMarker);
    // This counts ring records, not repeated groups: three held repeats add 2 here at 200 MHz.
    m_repeatRecords += c;
    m_repeats = 0;
}

// A group of c samples that are all equal to the last sample group's (itself uniform) only
// counts; any other group, and the trigger's, goes out sample by sample.
void CQX7134Model::WriteGroup(const uint32_t* values, const uint8_t* clocks, bool forceSamples)
{
    const int c = RecordsPerGroup();
    bool uniform = true;
    for (int r = 1; r < c; ++r)
        uniform = uniform && values[r] == values[0] && clocks[r] == clocks[0];
    // The last group must itself have been uniform: after 5, 5, 5, 6 the group 5, 5, 5, 5 matches
    // the remembered first value but is no repeat. The trigger's group is never folded, since its
    // address must lead to a real sample.
    if (!forceSamples && uniform && m_lastGroupUniform && values[0] == m_lastValue && clocks[0] == m_lastClocks) {
        ++m_repeats;
        return;
    }
    // Held repeats came earlier in time, so they go into the ring before the new group.
    FlushRepeats();
    for (int r = 0; r < c; ++r)
        WriteRecord(values[r], clocks[r]);
    m_lastGroupUniform = uniform;
    m_lastValue = values[0];
    m_lastClocks = clocks[0];
}

void CQX7134Model::Advance(uint64_t samples)
{
    const int c = RecordsPerGroup();
    const uint64_t postTrigger = kRingRecords - std::min<uint64_t>(m_preTrigger, kRingRecords - 1);
    // Samples are taken in whole groups, so a request for 10 at 500 MHz takes 12.
    for (uint64_t done = 0; done < samples && m_running; done += uint64_t(c)) {
        uint32_t values[4];
        uint8_t clocks[4];
        int triggerAt = -1;
        for (int r = 0; r < c; ++r) {
            const uint64_t n = m_sampleNumber++;
            const uint64_t tick = TickOf(n);
            values[r] = m_generator.Level(tick);
            clocks[r] = ClocksAt(tick);
            // the trigger is armed once the pre-trigger records are in the ring
            if (!m_triggered && triggerAt < 0 && m_values.wordsWritten >= m_preTrigger &&
                TriggerFires(values[r], clocks[r])) {
                // The rest of the group is still sampled, but the first match fixes the trigger.
                triggerAt = r;
                m_record.triggered = true;
                m_record.triggerSample = n;
            }
        }
        if (triggerAt >= 0) {
            // The order matters here. Flushing moves the write position, so the address is taken
            // afterwards; and the triggered flag is set last, so that repeats from before the
            // trigger do not count as post-trigger records.
            FlushRepeats();
            m_triggerAddress = uint32_t((m_values.next + uint32_t(triggerAt)) % kRingRecords);
            m_triggered = true;
        }
        WriteGroup(values, clocks, triggerAt >= 0);
        // The trigger's own group counts towards the end. Repeats count only once written, so a
        // steady input after the trigger does not bring the end nearer until it changes.
        if (m_triggered && m_recordsAfterTrigger >= postTrigger) {
            FlushRepeats();
            m_running = false;
        }
    }
}

}  // namespace vynsim
