/*
 * Simulates the analyzer at the level of its USB pipes. Transfer takes command packets on PIPE01
 * and image or trigger data on PIPE03, and hands back replies on PIPE00 and sample data on PIPE02.
 * A command announces the bulk data that follows it, so the host must keep that order. Captures do
 * not run by themselves: each status poll advances the sample count, evaluates the trigger records
 * and fills the sample memory. Public methods take m_lock, while the private helpers rely on their
 * caller holding it.
 */
#include "drivers/sim/QX4100Model.h"

#include <algorithm>
#include <cstring>

namespace vynsim {

using namespace qx4100wire;

namespace {

constexpr uint32_t kDeviceId = 0x41C0FFEE;
constexpr uint16_t kVersionWord = 0x0100;
constexpr uint16_t kFirmwareVersion = 0x0203;
constexpr uint16_t kUsbVersion = 0x0011;
constexpr uint32_t kLiveBytes = 255;   // 85 samples
constexpr uint32_t kTrailerBytes = 8;  // after the samples of a read-back
constexpr uint64_t kTicksPer100MHzSample = 2;

// Stores the low 24 bits, lowest byte first; higher bits are dropped.
void PutSample(uint8_t* p, uint32_t sample)
{
    p[0] = uint8_t(sample);
    p[1] = uint8_t(sample >> 8);
    p[2] = uint8_t(sample >> 16);
}

// The action byte packs the counter action in bits 0-1, the timer action in bits 2-3 and the
// target in bits 4-5. For example, the low four bits 0110 increment the counter (2) and clear the
// timer (1).
SimTriggerBranch DecodeBranch(uint8_t step, uint8_t action)
{
    static constexpr SimTimerAction kTimer[4] = {SimTimerAction::None, SimTimerAction::Clear, SimTimerAction::Start,
                                                 SimTimerAction::Stop};
    static constexpr SimCounterAction kCounter[4] = {SimCounterAction::None, SimCounterAction::Clear,
                                                     SimCounterAction::Increment, SimCounterAction::Decrement};
    SimTriggerBranch branch;
    branch.step = step;
    branch.captures = ((action >> 4) & 3) == kTargetCapture;
    branch.counter = kCounter[action & 3];
    branch.timer = kTimer[(action >> 2) & 3];
    return branch;
}

}  // namespace

// The analyzer has one code for "nothing to compare" where the program has two ("never" and
// "always"): a record's bus or count part with code 0 takes no part in the step's condition. The
// step then holds by the other part alone, and always when neither part compares anything. The
// timer counts samples (the host gives its limit in samples); there is no edge comparison (a
// record that waits for an edge comes with its else step pointing to itself).
SimTriggerStep DecodeQX4100TriggerRecord(const uint8_t* r)
{
    const uint8_t countByte = r[kRecordCountCompare];
    const int busCode = r[kRecordCompare] & 7;
    const int countCode = countByte & 7;
    const bool bothMustHold = !(countByte & kCountOrBus);
    // what a part that compares nothing stands for, so that the other part alone decides
    const int neutral = bothMustHold ? 1 : 0;
    SimTriggerStep step;
    step.mask = Get32(r + kRecordMask);
    step.value = Get32(r + kRecordValue);
    step.count = Get32(r + kRecordCount);
    step.countIsTimer = !(countByte & kCountReadsCounter);
    step.busAndCount = bothMustHold;
    // This case needs its own branch: under OR both parts would become the neutral 0, and the step
    // would never hold instead of always.
    if (busCode == kCompareNothing && countCode == kCompareNothing) {
        step.compare = 1;  // always
    } else {
        // With AND a silent bus part becomes 1 (always), with OR 0 (never), so the result equals
        // the count part in both cases.
        step.compare = busCode == kCompareNothing ? neutral : kCompareOfCode[busCode];
        step.countCompare = countCode == kCompareNothing ? neutral : kCompareOfCode[countCode];
    }
    step.then = DecodeBranch(r[kRecordThenStep], r[kRecordThenAction]);
    step.otherwise = DecodeBranch(r[kRecordElseStep], r[kRecordElseAction]);
    return step;
}

// The record table has its full size from the start, so Advance can index any step reduced modulo
// kMaxTriggerRecords.
CQX4100Model::CQX4100Model(const qx4100wire::Build& model, SignalGenerator generator)
    : m_model(model),
      m_generator(std::move(generator)),
      m_triggerRecords(size_t(kMaxTriggerRecords) * kRecordSize, 0)
{}

// Returns null for an unknown model name and also when the bus does not accept the device.
std::shared_ptr<CQX4100Model> CQX4100Model::Attach(const char* modelName, int index, SignalGenerator generator)
{
    const Build* model = FindBuild(modelName);
    if (!model) return nullptr;
    auto device = std::make_shared<CQX4100Model>(*model, std::move(generator));
    device->m_path = "sim-" + std::string(model->name) + "-" + std::to_string(index);
    if (!CSimUsbBus::Instance().Attach(kInterfaceGuid, device->m_path, device, model->name)) return nullptr;
    return device;
}

bool CQX4100Model::HasPipe(const std::string& name) const
{
    return name == "PIPE00" || name == "PIPE01" || name == "PIPE02" || name == "PIPE03";
}

void CQX4100Model::InjectFault(SimFault fault, int skip)
{
    std::lock_guard guard(m_lock);
    m_faults.Arm(fault, skip);
}

void CQX4100Model::SetSamplesPerPoll(uint64_t samples)
{
    std::lock_guard guard(m_lock);
    m_time.SetSamplesPerPoll(samples);
}

SimCaptureRecord CQX4100Model::LastCapture() const
{
    std::lock_guard guard(m_lock);
    SimCaptureRecord record = m_record;
    // The count is taken from the running capture at the moment of the call, so it is current even
    // before the capture ends.
    record.samplesTaken = m_sampleNumber;
    return record;
}

// Only the configuration and a running capture are lost; trigger records and sample memory keep
// their contents.
void CQX4100Model::PowerCycle()
{
    std::lock_guard guard(m_lock);
    m_configured = false;
    m_running = false;
}

int CQX4100Model::ImageDownloads() const
{
    std::lock_guard guard(m_lock);
    return m_imageDownloads;
}

std::vector<uint8_t> CQX4100Model::TriggerRecords() const
{
    std::lock_guard guard(m_lock);
    return m_triggerRecords;
}

uint32_t CQX4100Model::LevelsAt(uint64_t tick) const { return m_generator.Level(tick) & m_model.sampleMask; }

uint32_t CQX4100Model::SampleAt(uint64_t n) const
{
    // A divider of 4 gives 2 * (4 + 1) = 10 ticks per sample, a tenth of the rate of... the 200
    // MHz tick, thus 20 MHz. The divider is widened before the +1, so 0xFFFFFFFF does not wrap to
    // 0.
    const uint64_t ticks =
        (m_config & kConfigDivided) ? kTicksPer100MHzSample * (uint64_t(m_divider) + 1) : kTicksPer100MHzSample;
    return m_generator.Level(m_startTick + n * ticks) & m_model.sampleMask;
}

uint32_t CQX4100Model::ExpectedSample(uint64_t n) const
{
    std::lock_guard guard(m_lock);
    return SampleAt(n);
}

// ---- Transfers ---------------------------------------------------------------------------------

DWORD CQX4100Model::Transfer(const std::string& pipe, UsbDirection direction, BYTE* buffer, DWORD length,
                             DWORD* transferred, DWORD)
{
    std::lock_guard guard(m_lock);
    *transferred = 0;
    // Taken before the pipe is looked at, so a command hit by this fault is not carried out and
    // waiting replies stay queued.
    if (m_faults.Take(SimFault::Timeout)) return UsbError::Timeout;
    const bool in = direction == UsbDirection::In;
    if (pipe == "PIPE01" && !in) {
        if (length != kPacketSize) return UsbError::GenFailure;
        // Replies the host left unread are dropped, so they cannot pass for the answer to this
        // command.
        m_replies.Clear();
        HandleCommand(buffer);
        // The command itself may have detached the device through the unplug fault; the write then
        // fails with nothing transferred.
        if (!CSimUsbBus::Instance().Find(m_path)) return UsbError::DeviceNotConnected;
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE00" && in) {
        // Damages the first byte, the identity and the first data byte. XOR with a nonzero value
        // changes a byte whatever it held.
        return m_replies.Read(m_faults, buffer, length, transferred, [](std::vector<uint8_t>& reply) {
            reply[0] ^= 0x5A;
            reply[kIdentityByteOffset] ^= 0xFF;
            reply[kReplyDataOffset] ^= 0xFF;
        });
    }
    if (pipe == "PIPE03" && !in) {
        HandleBulkOut(buffer, length);
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE02" && in) return m_bulkIn.Read(m_faults, buffer, length, transferred);
    return UsbError::Timeout;
}

void CQX4100Model::QueueReply(std::vector<uint8_t> reply)
{
    reply.resize(kReplySize, 0);
    m_replies.Push(std::move(reply));
}

void CQX4100Model::HandleCommand(const uint8_t* packet)
{
    const int opcode = int(Get16(packet));
    const Opcode info = OpcodeOf(opcode);
    // An unknown opcode gets no reply, although the write that carried it succeeds.
    if (!info.known) return;
    const uint8_t* payload = packet + kPayloadAt;
    const uint16_t address = Get16(payload + kPayloadAddress);
    const uint16_t length = Get16(payload + kPayloadLength);
    std::vector<uint8_t> reply(kReplySize, 0);
    Put16(reply.data(), uint32_t(opcode));
    switch (opcode) {
    case kOpIdentify:
        Put16(&reply[0], kVersionWord);
        Put16(&reply[2], kFirmwareVersion);
        Put16(&reply[4], kUsbVersion);
        reply[kIdentityStatusOffset] = m_configured ? kIdentityConfigured : 0;
        reply[kIdentityByteOffset] = m_model.identity;
        Put32(&reply[kIdentityDeviceIdOffset], kDeviceId);
        break;
    case kOpImageDownload:
        // The configuration is lost when the download is announced, not when it ends, so a
        // broken-off download leaves the analyzer unconfigured. A size of 0 does too, since no
        // bulk data is then counted as image.
        m_imageExpected = Get32(payload);
        m_imageReceived = 0;
        m_configured = false;
        break;
    case kOpTriggerWrite:
        if (payload[0] == kAccessRegister && address == kTriggerRamAddress) m_triggerExpected = length;
        break;
    case kOpRegisterWrite:
        if (payload[0] == kAccessRegister) HandleRegisterWrite(address, payload + kPayloadData, length);
        break;
    case kOpRegisterRead: {
        if (address == kRegStatus) {
            // The unplug fault waits for a status poll during a capture, and returns without
            // queueing a reply.
            if (m_running && m_faults.Take(SimFault::UnplugInCapture)) {
                CSimUsbBus::Instance().Detach(m_path);
                return;
            }
            // Advancing comes before the register is read, so a capture that ends in this step is
            // reported as ended by the same poll.
            if (m_running) Advance(m_time.SamplesPerPoll());  // time passes between two polls
            m_time.Poll();
        }
        const std::vector<uint8_t> data = RegisterRead(address);
        std::copy_n(data.begin(), std::min<size_t>(data.size(), kReplyKept - kReplyDataOffset),
                    reply.begin() + kReplyDataOffset);
        break;
    }
    case kOpCaptureArm: break;
    case kOpLiveLevels: {
        Put16(&reply[kReplyDataOffset], kLiveBytes);
        m_bulkIn.Assign(kLiveBytes);
        // Live levels are one tick apart from the current time, whatever divider the capture uses.
        // They share m_bulkIn with the sample read-back.
        for (uint32_t i = 0; i < kLiveBytes / kBytesPerSample; ++i) {
            PutSample(m_bulkIn.Data() + i * kBytesPerSample, LevelsAt(m_time.Now() + i));
        }
        break;
    }
    case kOpSampleRead:
        // With any other payload no samples are prepared and the size in the reply stays 0.
        if (std::equal(std::begin(kSampleReadPayload), std::end(kSampleReadPayload), payload)) {
            PrepareSamples();
            Put32(&reply[kReplyDataOffset], uint32_t(m_bulkIn.Size()));
        }
        break;
    default: break;
    }
    if (info.reply) QueueReply(std::move(reply));
}

void CQX4100Model::HandleRegisterWrite(uint16_t address, const uint8_t* data, uint16_t length)
{
    // Nine bytes: one of flags, then four each for divider and pre-trigger count. A shorter write
    // is ignored.
    if (address == kRegCaptureSetup && length >= 9) {
        m_config = data[0];
        m_divider = Get32(data + 1);
        m_preTrigger = Get32(data + 5);
        return;
    }
    if (address != kRegRunControl || length < 1) return;
    // the start sequence is 1, 0, 2; a 0 on its own stops
    m_lastRunWrites.push_back(data[0]);
    // Keeps a sliding window of the last three writes. The 0 inside a start sequence also ends a
    // running capture, before the 2 starts the new one.
    if (m_lastRunWrites.size() > 3) m_lastRunWrites.erase(m_lastRunWrites.begin());
    if (m_lastRunWrites == std::vector<uint8_t>{1, 0, kRunStart})
        StartCapture();
    else if (data[0] == 0 && m_running)
        FinishCapture();
}

std::vector<uint8_t> CQX4100Model::RegisterRead(uint16_t address) const
{
    std::vector<uint8_t> data(12, 0);
    if (address == kRegRunControl) {
        data[0] = uint8_t((m_memory.Wrapped() ? kTrigFlagWrapped : 0) | (m_triggered ? kTrigFlagTriggered : 0));
    } else if (address == kRegStatus) {
        data[0] = uint8_t((m_running ? kStatusRunning : 0) | (m_triggered ? kStatusTriggered : 0));
        const uint64_t done = m_triggered ? m_afterTrigger : 0;
        // Capping the pre-trigger count keeps this at 1 or more, so the division below cannot be
        // by zero.
        const uint64_t wanted = kMemorySamples - std::min<uint64_t>(m_preTrigger, kMemorySamples - 1);
        // Progress on a scale of 255, counted from the trigger: 200 of 1000 wanted samples give
        // 200 * 255 / 1000 = 51. It stays 0 until the trigger and reads 255 once the capture
        // stops.
        data[1] = m_running ? uint8_t(std::min<uint64_t>(255, done * 255 / wanted)) : 255;
    } else if (address == kRegPointers && m_memory.depth) {
        // the trigger address is the word before the trigger sample; the offset is the trigger
        // sample's place counted from the oldest sample
        const uint32_t oldest = m_memory.Wrapped() ? m_memory.next : 0;
        // Adding the memory size first keeps the unsigned difference from going below zero. In a
        // memory of 8 with the oldest sample at 3 and the trigger at 5, the offset is (5 + 8 - 3)
        // % 8 = 2.
        Put32(&data[0], (m_triggerSampleAddress + kMemorySamples - oldest) % kMemorySamples);
        Put32(&data[4], (m_triggerSampleAddress + kMemorySamples - 1) % kMemorySamples);
        Put32(&data[8], m_memory.LastWritten());
    }
    return data;
}

void CQX4100Model::HandleBulkOut(const uint8_t* data, uint32_t length)
{
    // An announced image takes the data before a trigger write does. Only its bytes are counted,
    // and the transfer that reaches the announced size configures the analyzer.
    if (m_imageExpected) {
        m_imageReceived += length;
        if (m_imageReceived >= m_imageExpected) {
            m_imageExpected = 0;
            m_configured = true;
            ++m_imageDownloads;
        }
        return;
    }
    if (m_triggerExpected) {
        // Limited by the transfer, the announced length and the table, so neither buffer is
        // overrun.
        const uint32_t n = std::min<uint32_t>({length, m_triggerExpected, uint32_t(m_triggerRecords.size())});
        // Clearing first means a shorter program leaves no records of the longer one before it.
        std::fill(m_triggerRecords.begin(), m_triggerRecords.end(), 0);
        std::memcpy(m_triggerRecords.data(), data, n);
        m_triggerExpected = 0;
    }
}

// ---- Capture -----------------------------------------------------------------------------------

void CQX4100Model::StartCapture()
{
    m_memory.Reset(kMemorySamples);
    m_trigger = CTriggerEvaluator{};
    m_running = true;
    m_triggered = false;
    m_sampleNumber = 0;
    m_afterTrigger = 0;
    // Sample times count from this tick, so SampleAt gives the same levels for a sample number
    // however the polls divide the capture.
    m_startTick = m_time.Now();
    m_record = SimCaptureRecord{false, 0, m_model.sampleMask, 0, false, false};
    m_bulkIn.Clear();
}

void CQX4100Model::Advance(uint64_t samples)
{
    // The trigger sample is included in this count. In a memory of 8 with 3 pre-trigger samples, 5
    // are taken from the trigger on, leaving room for the 3 before it; a pre-trigger count of 8 or
    // more still leaves 1.
    const uint64_t postTrigger = kMemorySamples - std::min<uint64_t>(m_preTrigger, kMemorySamples - 1);
    for (uint64_t i = 0; i < samples && m_running; ++i) {
        const uint64_t n = m_sampleNumber++;
        const uint32_t sample = SampleAt(n);
        // Written before the trigger is tested, so that LastWritten below is the address of the
        // trigger sample itself.
        m_memory.Write(sample, 1);
        if (!m_triggered) {
            const size_t record = size_t(m_trigger.Step() % kMaxTriggerRecords) * kRecordSize;
            if (m_trigger.Fires(DecodeQX4100TriggerRecord(&m_triggerRecords[record]), sample, n)) {
                m_triggered = true;
                m_triggerSampleAddress = m_memory.LastWritten();
                m_record.triggered = true;
                m_record.triggerSample = n;
            }
        }
        // Runs in the same pass that sets m_triggered, which is how the trigger sample comes to be
        // counted.
        if (m_triggered && ++m_afterTrigger >= postTrigger) FinishCapture();
    }
}

void CQX4100Model::FinishCapture() { m_running = false; }

// The memory as 3-byte samples from address 0 (all of it once it wrapped), then a trailer.
void CQX4100Model::PrepareSamples()
{
    const uint32_t samples = m_memory.Filled();
    m_bulkIn.Assign(size_t(samples) * kBytesPerSample + kTrailerBytes);
    // This is address order, not time order: once the memory has wrapped, the oldest sample lies
    // somewhere inside, and the host needs the pointer register to find it.
    for (uint32_t i = 0; i < samples; ++i) {
        PutSample(m_bulkIn.Data() + size_t(i) * kBytesPerSample, m_memory.At(i));
    }
}

}  // namespace vynsim
