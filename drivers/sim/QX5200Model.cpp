/*
 * Plays an analyzer on the simulated USB bus. Transfer is the way in: HandleCommand decodes
 * packets from PIPE01, sets registers and queues replies for PIPE00, while PIPE03 brings in the
 * image and trigger records and PIPE04 hands back captured words. Writing the run bit copies the
 * set-up registers into a new CaptureState, so they have to be written first. The capture then
 * moves on when the host polls the status register: each sample passes the trigger evaluator and
 * goes into the ring until enough words follow the trigger. Transfer holds the lock for the
 * private helpers, which take none themselves.
 */
#include "drivers/sim/QX5200Model.h"

#include <algorithm>
#include <cstring>

namespace vynsim {

using namespace gen1wire;

namespace {

constexpr uint32_t kHeaderWord = 0x005A5A00;   // marks the start of a capture in the ring
constexpr uint32_t kTrailerWord = 0x00A5A500;  // the two words after the last sample
// The identification reply: bytes 2..3 firmware version, 4..5 algorithm version, 6..7 a version
// word of the analyzer's own, 10 the USB protocol version, 11..14 the device identifier.
constexpr uint16_t kFirmwareVersion = 0x0102;
constexpr uint16_t kAlgorithmVersion = 0x0201;
constexpr uint16_t kVersionWord = 0x0100;
constexpr uint8_t kUsbVersion = 0x11;
constexpr uint32_t kDeviceId = 0x5A17C0DE;
constexpr double kSignalSwingVolts = 3.3;  // the generator's signals swing from 0 V to this
constexpr uint32_t kPodAChannels = 0x0000FFFF;
constexpr uint32_t kPodBChannels = 0xFFFF0000;
constexpr uint32_t kFrequencyUnitHz = 10;

// Threshold voltage of a DAC code; a higher code gives a lower voltage. Code 2 gives 2.0625 * 4 =
// 8.25 V, code 1538 about 3.3 V, code 2050 about 1.65 V and code 2562 about 0 V.
double VoltsOfDac(uint16_t code) { return (2.0625 - (double(code) - 2) / (4096.0 / 3.3)) * 4; }

// "clock=a" (internal up to 100 MHz), "clock=b" (200 MHz), "clock=c" (external) in the image.
int ClockTypeOfImage(const std::vector<uint8_t>& image)
{
    static const char kTag[] = "clock=";
    // The length 6 leaves out the terminating zero of kTag, which the image need not contain. The
    // first match decides, and a tag at the very end of the image has no letter to read, so it
    // counts as no tag.
    const auto it = std::search(image.begin(), image.end(), kTag, kTag + 6);
    if (it == image.end() || it + 6 == image.end()) return 0;
    switch (*(it + 6)) {
    case 'a': return kClockTypeInternal;
    case 'b': return kClockType200MHz;
    case 'c': return kClockTypeExtRising;
    default: return 0;
    }
}

// Register accesses carry access kind 2, except the trigger-flag read of the control register
// (kind 3); the sample read also carries its fixed tail after the length.
bool AccessWellFormed(int opcode, const uint8_t* payload, uint32_t address)
{
    switch (opcode) {
    case kOpRegisterRead:
        return payload[0] == kAccessRegister || (payload[0] == kAccessTriggerFlags && address == kRegControl);
    case kOpRegisterWrite:
    case kOpTriggerBlockWrite: return payload[0] == kAccessRegister;
    case kOpSampleRead:
        return payload[0] == kAccessRegister &&
               std::equal(std::begin(kSampleReadTail), std::end(kSampleReadTail), payload + kPayloadData);
    default: return true;
    }
}

}  // namespace

// Everything one capture needs, with the ring memory as its base. The set-up fields are copies
// made by StartCapture, so register writes during a run do not change them. The trigger records
// are the exception: they are read from m_triggerRam at each evaluated sample.
struct CQX5200Model::CaptureState : CRingMemory {
    // Set-up
    uint32_t depth = 0;
    // Counted in ring words, not samples; in a compressed capture one word can stand for many
    // samples.
    uint32_t preTrigger = 0;
    uint32_t mask = 0;
    bool compressed = false;
    // The bit that carries channel 31 in compressed words; 0 when not compressed, so masking with
    // ~carrier then changes nothing.
    uint32_t carrier = 0;
    bool doubleRate = false;
    bool positionPriority = false;
    bool external = false;
    bool rising = true;
    uint64_t ticksPerSample = 1;
    uint64_t startTick = 0;
    uint64_t firstEdge = 0;
    uint32_t forceOne = 0;
    uint32_t forceZero = 0;

    bool running = true;
    bool triggered = false;
    uint32_t triggerAddress = 0;
    uint32_t offsetWord = 0;
    uint64_t wordsAtTrigger = 0;
    uint64_t triggerSample = 0;
    uint64_t sampleNumber = 0;  // next sample to record

    // The recorder is handed this object's own ring. The state is built on the heap and later only
    // its pointer is moved, so the address given here stays valid.
    CRunLengthRecorder runs{*this, kRunLengthMarker};
    uint32_t pendingFirst = 0;  // double rate: the first sample of the pair being recorded

    CTriggerEvaluator trigger{kTicksPerGen1TimerTick};
    // Set when a compressed double-rate capture triggers on the first sample of a pair: the
    // address depends on how the whole pair gets recorded, so it is worked out one sample later.
    bool triggerPending = false;
};

CQX5200Model::CQX5200Model(const gen1wire::Build& model, SignalGenerator generator, int imageReplies)
    : m_model(model),
      m_generator(std::move(generator)),
      m_imageReplies(imageReplies),
      m_deviceId(kDeviceId),
      m_triggerRam(kMaxTriggerRecords * kHardwareRecordSize, 0)
{
    // Until the host writes the depth register, a capture uses the build's full memory.
    m_depthMinus1 = model.maxDepth - 1;
}

const gen1wire::Build* CQX5200Model::FindModel(const char* modelName, int* imageReplies)
{
    const Build* build = FindBuild(modelName);
    if (build && imageReplies) *imageReplies = build->imageReplies;
    return build;
}

std::vector<const char*> CQX5200Model::ModelNames()
{
    std::vector<const char*> names;
    for (const Build& b : kBuilds)
        names.push_back(b.name);
    return names;
}

void CQX5200Model::SetDeviceId(uint32_t id)
{
    std::lock_guard guard(m_lock);
    m_deviceId = id;
}

// Returns null for an unknown model name or when the bus refuses the device. The path has to be
// set before attaching because the bus registers the device under it.
std::shared_ptr<CQX5200Model> CQX5200Model::Attach(const char* modelName, int index, SignalGenerator generator)
{
    int imageReplies = 2;
    const Build* model = FindModel(modelName, &imageReplies);
    if (!model) return nullptr;
    auto device = std::make_shared<CQX5200Model>(*model, std::move(generator), imageReplies);
    device->SetDevicePath("sim-" + std::string(model->name) + "-" + std::to_string(index));
    if (!CSimUsbBus::Instance().Attach(kInterfaceGuid, device->DevicePath(), device, model->name)) return nullptr;
    return device;
}

bool CQX5200Model::HasPipe(const std::string& name) const
{
    return name == "PIPE00" || name == "PIPE01" || name == "PIPE02" || name == "PIPE03" || name == "PIPE04";
}

void CQX5200Model::InjectFault(SimFault fault, int skip)
{
    std::lock_guard guard(m_lock);
    m_faults.Arm(fault, skip);
}

void CQX5200Model::SetSamplesPerPoll(uint64_t samples)
{
    std::lock_guard guard(m_lock);
    m_time.SetSamplesPerPoll(samples);
}

// Drops the image's configuration and the capture, so a new image is needed before identification
// reports the device as configured. The registers, trigger RAM, download count and last capture
// record stay as they were.
void CQX5200Model::PowerCycle()
{
    std::lock_guard guard(m_lock);
    m_configured = false;
    m_imageClockType = 0;
    m_capture.reset();
}

bool CQX5200Model::Configured() const
{
    std::lock_guard guard(m_lock);
    return m_configured;
}

int CQX5200Model::ImageClockType() const
{
    std::lock_guard guard(m_lock);
    return m_imageClockType;
}

int CQX5200Model::ImageDownloads() const
{
    std::lock_guard guard(m_lock);
    return m_imageDownloads;
}

std::vector<uint8_t> CQX5200Model::LastImage() const
{
    std::lock_guard guard(m_lock);
    return m_image;
}

SimCaptureRecord CQX5200Model::LastCapture() const
{
    std::lock_guard guard(m_lock);
    // Works on a copy: the sample count is filled in from the live capture, so a call in the
    // middle of a run gives the count so far.
    SimCaptureRecord record = m_record;
    if (m_capture) record.samplesTaken = m_capture->sampleNumber;
    return record;
}

std::vector<uint8_t> CQX5200Model::TriggerRam() const
{
    std::lock_guard guard(m_lock);
    return m_triggerRam;
}

void CQX5200Model::Unplug() { CSimUsbBus::Instance().Detach(m_path); }

// ---- Transfers ---------------------------------------------------------------------------------

DWORD CQX5200Model::Transfer(const std::string& pipe, UsbDirection direction, BYTE* buffer, DWORD length,
                             DWORD* transferred, DWORD)
{
    std::lock_guard guard(m_lock);
    *transferred = 0;
    // Comes before any pipe is looked at, so an injected timeout loses the transfer whole: no
    // command is carried out and no reply is consumed.
    if (TakeFault(SimFault::Timeout)) return UsbError::Timeout;
    const bool in = direction == UsbDirection::In;
    if (pipe == "PIPE01" && !in) {
        if (length != kPacketSize) return UsbError::GenFailure;
        // Replies left unread from an earlier command are dropped, so the host cannot take one of
        // them for the answer to this packet.
        m_replies.Clear();
        // Handling the command may itself take the device off the bus through an injected unplug.
        // Comparing before and after reports that as a lost connection, with 0 bytes transferred,
        // on the very write that caused it.
        const bool connected = CSimUsbBus::Instance().Find(m_path) != nullptr;
        HandleCommand(buffer);
        if (connected && !CSimUsbBus::Instance().Find(m_path)) return UsbError::DeviceNotConnected;
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE00" && in) {
        // The callback spoils a reply in the places a host can check: both opcode bytes and the
        // identity byte. XOR with a non-zero constant guarantees that each of them changes.
        return m_replies.Read(m_faults, buffer, length, transferred, [](std::vector<uint8_t>& reply) {
            reply[0] ^= 0x5A;
            reply[1] ^= 0x5A;
            reply[kIdentityByteOffset] ^= 0xFF;
        });
    }
    if (pipe == "PIPE03" && !in) {
        // The full length is reported as transferred even if HandleBulkOut keeps less, for
        // instance bytes past the end of the image or data that no command announced.
        HandleBulkOut(buffer, length);
        *transferred = length;
        return UsbError::Success;
    }
    if (pipe == "PIPE04" && in) return m_readBack.Read(m_faults, buffer, length, transferred);
    return UsbError::Timeout;  // nothing ever answers on the other pipes
}

void CQX5200Model::QueueReply(std::vector<uint8_t> reply)
{
    reply.resize(kReplySize, 0);
    m_replies.Push(std::move(reply));
}

void CQX5200Model::HandleCommand(const uint8_t* packet)
{
    const int opcode = int(Get16(packet));
    // The two opcode bytes must add up to 0xFF, as 0x02 and 0xFD do. A packet that fails this is
    // still a successful write for the host; it shows as a missing reply.
    if (packet[0] != uint8_t(0xFF - packet[1]) || !OpcodeOf(opcode).known)
        return;  // not a packet of this family: no reply
    const uint8_t* payload = packet + kPayloadAt;
    const uint32_t address = Get32(payload + kPayloadAddress);
    const uint32_t length = Get32(payload + kPayloadLength);
    if (!AccessWellFormed(opcode, payload, address)) return;  // the hardware ignores it: no reply
    std::vector<uint8_t> reply(kReplySize, 0);
    if (m_opcodeEcho || opcode == kOpImageDownload) Put16(reply.data(), uint32_t(opcode));
    switch (opcode) {
    case kOpIdentify:
        Put16(&reply[2], kFirmwareVersion);
        Put16(&reply[4], kAlgorithmVersion);
        Put16(&reply[6], kVersionWord);
        reply[kIdentityStatusOffset] = m_configured ? kIdentityConfiguredBit : 0;
        reply[kIdentityByteOffset] = m_model.identity;
        reply[10] = kUsbVersion;
        Put32(&reply[11], m_deviceId);
        break;
    case kOpImageDownload:
        // This command has no access byte: the image size stands at the start of the payload. The
        // device counts as unconfigured from here until HandleBulkOut has received that many
        // bytes.
        m_imageExpected = Get32(payload);
        m_image.clear();
        m_configured = false;
        break;
    case kOpRegisterRead:
        HandleRegisterRead(payload[0], address, length, reply);
        // An injected unplug leaves the reply unfilled, so nothing is queued and Transfer reports
        // the lost device.
        if (!CSimUsbBus::Instance().Find(m_path)) return;
        break;
    case kOpRegisterWrite:
        // The length comes from the host; capping it at what a packet can hold keeps the register
        // code from reading beyond the packet.
        HandleRegisterWrite(address, payload + kPayloadData, std::min<uint32_t>(length, kMaxRegisterData));
        break;
    case kOpTriggerBlockWrite:
        // Only announces the block; the records follow on PIPE03. Any other address sets 0, so
        // that HandleBulkOut ignores the data.
        m_triggerBlockExpected =
            address == kTriggerRamAddress ? std::min<uint32_t>(length, kRecordsPerBlock * kHardwareRecordSize) : 0;
        break;
    case kOpSampleRead:
        // Has to run before the count is put in the reply: the host is told how many bytes are
        // really ready on PIPE04, which may be fewer than it asked for.
        PrepareReadBack(length);
        Put32(&reply[2], uint32_t(m_readBack.Size()));
        break;
    default: break;
    }
    if (OpcodeOf(opcode).reply) QueueReply(std::move(reply));
}

void CQX5200Model::HandleBulkOut(const uint8_t* data, uint32_t length)
{
    // A pending image takes precedence over a pending trigger block. Bytes beyond the announced
    // size are dropped: with 100 expected and 64 stored, a further transfer of 64 adds 36 and
    // completes the image.
    if (m_imageExpected > 0) {
        const uint32_t n = std::min(length, m_imageExpected - uint32_t(m_image.size()));
        m_image.insert(m_image.end(), data, data + n);
        if (m_image.size() == m_imageExpected) {
            m_imageExpected = 0;
            m_configured = true;
            m_imageClockType = ClockTypeOfImage(m_image);
            ++m_imageDownloads;
            std::vector<uint8_t> done(kReplySize, 0);
            Put16(done.data(), kOpImageDownload);
            // The number of completion replies differs between builds. They come on top of the one
            // HandleCommand queued for the download command.
            for (int i = 0; i < m_imageReplies; ++i)
                QueueReply(done);
        }
        return;
    }
    if (m_triggerBlockExpected > 0) {
        // The block register counts when the data arrives, not when the write was announced. The
        // modulo folds block numbers past the last one back into the trigger RAM, so the copy
        // stays inside it.
        const size_t base =
            size_t(m_triggerBlock % (kMaxTriggerRecords / kRecordsPerBlock)) * kRecordsPerBlock * kHardwareRecordSize;
        const uint32_t n = std::min(length, m_triggerBlockExpected);
        std::memcpy(&m_triggerRam[base], data, n);
        // One transfer ends the block even if it was shorter than announced; the rest of the block
        // keeps its old records.
        m_triggerBlockExpected = 0;
    }
}

// ---- Registers ---------------------------------------------------------------------------------

uint32_t CQX5200Model::LevelsAt(uint64_t tick) const
{
    // The thresholds matter only at the extremes. Between 0 V and the signal swing the generator's
    // level passes unchanged, so 0.5 V and 3 V read the same.
    uint32_t level = m_generator.Level(tick);
    auto apply = [&](uint16_t dac, uint32_t pod) {
        const double volts = VoltsOfDac(dac);
        if (volts <= 0)
            level |= pod;  // every input is above the threshold
        else if (volts >= kSignalSwingVolts)
            level &= ~pod;  // every input is below it
    };
    apply(m_dacA, kPodAChannels);
    apply(m_dacB, kPodBChannels);
    return level;
}

std::vector<uint8_t> CQX5200Model::StatusBytes()
{
    // Polling is what makes a capture progress: a host that does not read the status gets no
    // further samples. The running flag is read again below because this step may end the capture.
    if (m_capture && m_capture->running) AdvanceCapture(m_time.SamplesPerPoll());
    m_time.Poll();
    std::vector<uint8_t> s(kStatusBytes, 0);
    const bool running = m_capture && m_capture->running;
    s[0] = kStatusCaptureValid | (running ? kStatusRunning : 0) |
           (m_capture && m_capture->triggered ? kStatusTriggered : 0);
    if (m_capture) {
        const uint64_t filled = std::min<uint64_t>(m_capture->wordsWritten, m_capture->depth);
        // Progress from 0 to 255: 512 words of a depth of 1024 give 512 * 255 / 1024 = 127. The
        // cap on filled keeps the result within a byte after the ring wraps, and a finished
        // capture shows 255 even if stopped early.
        s[1] = running ? uint8_t(filled * 255 / m_capture->depth) : 255;
    }
    const uint32_t levels = LevelsAt(m_time.Now());
    Put32(&s[4], levels);
    Put32(&s[8], levels);
    // Sent in units of 10 Hz, so a 25 MHz clock goes out as 2500000.
    Put32(&s[12], uint32_t(m_generator.ClockFrequency(0) / kFrequencyUnitHz));
    Put32(&s[16], uint32_t(m_generator.ClockFrequency(16) / kFrequencyUnitHz));
    return s;
}

// The clock as the loaded image runs it: an image made for another clock keeps its own.
std::vector<uint8_t> CQX5200Model::ClockBytes() const
{
    uint8_t clock = m_clockByte;
    uint32_t divider = m_divider;
    const uint8_t source = clock & 0x0F;
    switch (m_imageClockType) {
    case kClockTypeInternal:
        // The comma puts both assignments under the one if: when the source does not suit the
        // image, the divider is dropped with it. The registers themselves stay as written, since
        // only local copies change.
        if (source != kClockSourceInternal && source != kClockSourceDivided) clock = kClockSourceInternal, divider = 0;
        break;
    case kClockType200MHz:
        if (source != kClockSource200MHz) clock = kClockSource200MHz | kClock200MHzBit, divider = 0;
        break;
    case kClockTypeExtRising:
        if (source != kClockSourceExtRising && source != kClockSourceExtFalling)
            clock = kClockSourceExtRising, divider = 0;
        break;
    default: break;
    }
    return {clock, uint8_t(divider), uint8_t(divider >> 8), uint8_t(divider >> 16)};
}

void CQX5200Model::HandleRegisterRead(uint8_t access, uint32_t address, uint32_t length, std::vector<uint8_t>& reply)
{
    std::vector<uint8_t> data;
    const CaptureState* c = m_capture.get();
    if (address == kRegControl && access == kAccessTriggerFlags) {
        data.push_back(
            uint8_t((c && c->Wrapped() ? kTrigFlagWrapped : 0) | (c && c->triggered ? kTrigFlagTriggered : 0)));
    } else if (address == kRegControl) {
        // The fault is consumed only while a capture runs, so a status read before the start
        // leaves it armed.
        if (m_capture && m_capture->running && TakeFault(SimFault::UnplugInCapture)) {
            Unplug();
            return;
        }
        data = StatusBytes();
    } else if (address == kRegClock) {
        data = ClockBytes();
    } else if (address == kRegFill) {
        data.resize(4);
        Put32(data.data(), c ? uint32_t(std::min<uint64_t>(c->wordsWritten, c->depth)) : 0);
    } else if (address == kRegCompression) {
        data.resize(kCompressionBytes);
        Put32(data.data(), c ? uint32_t(c->covered) : 0);
        data[4] = m_compression;
    } else if (address == kRegDepth) {
        data.resize(kPointerBytes);
        if (c) {
            uint32_t write = c->LastWritten();
            // At double rate the words come in pairs, and the address reported is that of the
            // pair's first word: 7 becomes 6.
            if (c->doubleRate) write &= ~1u;
            Put32(&data[0], c->depth - 1);
            Put32(&data[4], c->triggerAddress);
            Put32(&data[8], write);
            Put32(&data[12], c->offsetWord);
        }
    }
    // The host gets at least the length it asked for, padded with zeros, up to the room in the
    // reply. A 4-byte register read with length 2 still gives 4 bytes, with length 8 four more
    // zeros. An unknown address reads as zeros.
    data.resize(std::min<size_t>(std::max<size_t>(data.size(), length), kReplySize - kReplyDataOffset), 0);
    std::copy(data.begin(), data.end(), reply.begin() + kReplyDataOffset);
}

void CQX5200Model::HandleRegisterWrite(uint32_t address, const uint8_t* data, uint32_t length)
{
    switch (address) {
    case kRegControl:
        if (length < 1) return;
        // The run bit starts a new capture even if one is running, and a plain 0 stops it. Other
        // values without the run bit change nothing.
        if (data[0] & kControlRun)
            StartCapture(data[0]);
        else if (data[0] == 0)
            StopCapture();
        return;
    case kRegClock:
        // The two length checks are separate, so a short write sets clock and thresholds and
        // leaves pre-trigger count, mask and compression as they were.
        if (length >= kClockImageWriteBytes) {
            m_clockByte = data[0];
            m_divider = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
            m_dacA = uint16_t(Get16(data + 4));
            m_dacB = uint16_t(Get16(data + 6));
        }
        if (length >= kClockCaptureWriteBytes) {
            m_preTrigger = Get32(data + 8);
            m_channelMask = Get32(data + 12);
            m_compression = data[16];
        }
        return;
    case kRegThresholds:
        if (length >= 4) {
            m_dacA = uint16_t(Get16(data));
            m_dacB = uint16_t(Get16(data + 2));
        }
        return;
    case kRegTriggerBlock:
        if (length >= 1) m_triggerBlock = data[0];
        return;
    case kRegReadStart:
        if (length >= 4) m_readStart = Get32(data);
        return;
    case kRegDepth:
        // Holds depth minus one, limited to the build's memory. A running capture keeps its own
        // depth; the new value counts from the next start.
        if (length >= 4) m_depthMinus1 = std::min(Get32(data), m_model.maxDepth - 1);
        return;
    default: return;
    }
}

// ---- Capture -----------------------------------------------------------------------------------

void CQX5200Model::StartCapture(uint8_t control)
{
    auto c = std::make_unique<CaptureState>();
    c->depth = std::max<uint32_t>(m_depthMinus1 + 1, 64);
    // Keeps more than kPreTriggerMinimum words of the ring for the time after the trigger, however
    // large the requested count is.
    c->preTrigger = std::min<uint32_t>(m_preTrigger, c->depth - kPreTriggerMinimum - 1);
    c->mask = m_channelMask;
    c->compressed = (m_compression & kCompressionOn) != 0;
    c->carrier = c->compressed ? 1u << (m_compression & kCompressionCarrierMask) : 0;
    c->positionPriority = (control & kControlPositionPriority) != 0;
    // Uses the clock as the loaded image runs it, not the raw registers, so that the capture
    // agrees with what the host reads back from the clock register.
    const std::vector<uint8_t> clock = ClockBytes();
    const uint8_t source = clock[0] & 0x0F;
    const uint32_t divider = uint32_t(clock[1]) | uint32_t(clock[2]) << 8 | uint32_t(clock[3]) << 16;
    c->doubleRate = source == kClockSource200MHz;
    if (c->doubleRate) c->depth &= ~1u;  // whole pairs
    c->external = source == kClockSourceExtRising || source == kClockSourceExtFalling;
    c->rising = source != kClockSourceExtFalling;
    // Ticks between samples: 1 at double rate or for an internal source with upper bits set, 2 *
    // (divider + 1) when divided, otherwise 2. A divider of 4 gives 10 ticks.
    c->ticksPerSample = c->doubleRate || (source == kClockSourceInternal && (clock[0] & 0xF0)) ? 1
                        : source == kClockSourceDivided ? 2 * (uint64_t(divider) + 1)
                                                        : 2;
    c->startTick = m_time.Now();
    // An edge number, not a tick: with an external clock, sample n is taken at edge firstEdge + n.
    c->firstEdge = m_time.Now() / 8 + 1;
    const double voltsA = VoltsOfDac(m_dacA);
    const double voltsB = VoltsOfDac(m_dacB);
    // Fixes the thresholds for the whole run by the same rule as LevelsAt. A voltage cannot be at
    // or below 0 and at or above the swing, so the two masks do not overlap.
    c->forceOne = (voltsA <= 0 ? kPodAChannels : 0) | (voltsB <= 0 ? kPodBChannels : 0);
    c->forceZero =
        (voltsA >= kSignalSwingVolts ? kPodAChannels : 0) | (voltsB >= kSignalSwingVolts ? kPodBChannels : 0);
    // The ring has to be set to its final depth before the header goes in. The header is written
    // with 0 where a recorded sample has 1, as it stands for no sample.
    c->Reset(c->depth);
    if (!c->doubleRate) {
        c->Write(kHeaderWord, 0);
        c->Write(kHeaderWord, 0);
    }
    m_capture = std::move(c);
    m_record =
        SimCaptureRecord{false, 0, m_capture->mask, m_capture->carrier, m_capture->compressed, m_capture->doubleRate};
    m_readBack.Clear();
}

namespace {

using CaptureState = CQX5200Model::CaptureState;

// The trigger word of a compressed capture: the word that holds the trigger sample, or the
// count word still to come when the sample lengthens a run; the offset word tells how far
// into that word's samples the trigger lies. wordsBack: 0 pending run, 1 or 2 words back.
void PlaceCompressedTrigger(CaptureState& c, uint64_t sample, int wordsBack)
{
    if (wordsBack) {
        // Adding the depth first keeps the unsigned subtraction from going below zero: with next
        // 0, depth 1024 and one word back, the address is 1023.
        c.triggerAddress = (c.next + c.depth - uint32_t(wordsBack)) % c.depth;
        c.offsetWord = kRunLengthMarker;
    } else {
        c.triggerAddress = c.next;
        // The samples not yet covered by a word belong to the pending run: with 100 covered and
        // the trigger at sample 103, the offset is 3, sent together with the marker bit.
        c.offsetWord = kRunLengthMarker | uint32_t(sample - c.covered);
    }
}

bool TriggerFires(CaptureState& c, const std::vector<uint8_t>& ram, uint32_t raw, uint64_t tick)
{
    // The modulo keeps a step number past the last record inside the trigger RAM.
    const size_t record = size_t(c.trigger.Step() % kMaxTriggerRecords);
    return c.trigger.Fires(DecodeGen1TriggerRecord(&ram[record * kHardwareRecordSize]), raw, tick);
}

}  // namespace

// A hardware trigger record as the trigger evaluator reads it. Condition byte 16 bit 7 marks an
// edge record (the edge kinds and the one-channel state machine): its second comparison reads the
// previous sample against Value2, the pattern before the edge, and the first the new sample
// against Value, the pattern after it. Byte 17 bits 1-3 compare the counter, or the timer when
// bit 4 is set, with the count of bytes 12-15; bit 5 ANDs that with the bus part (else ORs).
SimTriggerStep DecodeGen1TriggerRecord(const uint8_t* r)
{
    const uint8_t low = r[kHwCondLow];
    const uint8_t high = r[kHwCondHigh];
    SimTriggerStep step;
    step.mask = Get32(r + kHwMask);
    step.value = Get32(r + kHwValue);
    step.value2 = Get32(r + kHwValue2);
    step.compare = low & kHwCompareMask;
    step.compare2 = (low >> kHwSecondCompareShift) & kHwCompareMask;
    step.secondIsPrevious = (low & kHwCondEdgeRecord) != 0;
    step.andCompares = (high & kHwCondAndCompares) != 0;
    step.needsChange = (high & kHwCondChange) != 0;
    step.count = Get32(r + kHwCount);
    step.countCompare = (high >> kHwCounterShift) & kHwCompareMask;
    step.countIsTimer = (high & kHwCondCountIsTimer) != 0;
    step.busAndCount = (high & kHwCondBusAndCount) != 0;
    step.then = DecodeProgramBranch(r[kHwThenStep], r[kHwThenAction]);
    step.otherwise = DecodeProgramBranch(r[kHwElseStep], r[kHwElseAction]);
    return step;
}

uint64_t CQX5200Model::SampleTick(const CaptureState& c, uint64_t n) const
{
    // With an internal clock, a start at tick 1000 and 10 ticks per sample put sample 3 at tick
    // 1030. The tick depends on n alone, so ExpectedSample can work out any sample again later.
    return c.external ? m_generator.ClockEdgeTick(0, c.firstEdge + n, c.rising) : c.startTick + n * c.ticksPerSample;
}

uint32_t CQX5200Model::LevelAtTick(const CaptureState& c, uint64_t tick) const
{
    return (m_generator.Level(tick) | c.forceOne) & ~c.forceZero;
}

uint32_t CQX5200Model::RawSample(const CaptureState& c, uint64_t n) const { return LevelAtTick(c, SampleTick(c, n)); }

// The recorded word: the channels of the mask; compressed, channel 31 travels in the carrier.
static uint32_t RecordedWord(const CaptureState& c, uint32_t raw)
{
    // The marker bit has to stay clear in a sample word because it tells count words apart. With
    // carrier 0x20 and all channels in the mask, raw 0x80000001 is recorded as 0x00000021.
    uint32_t word = raw & c.mask;
    if (c.compressed) {
        word &= ~(c.carrier | kRunLengthMarker);
        if ((raw & kRunLengthMarker) && c.carrier != kRunLengthMarker) word |= c.carrier;
    }
    return word;
}

void CQX5200Model::AdvanceCapture(uint64_t samples)
{
    CaptureState& c = *m_capture;
    for (uint64_t i = 0; i < samples && c.running; ++i) {
        const uint64_t n = c.sampleNumber++;
        const uint64_t tick = SampleTick(c, n);
        const uint32_t raw = LevelAtTick(c, tick);
        const uint32_t word = RecordedWord(c, raw);
        const bool armed = !c.positionPriority || c.wordsWritten >= c.preTrigger;
        // The trigger sees the raw levels, so channels outside the mask can fire it. Because of
        // the short circuit, the evaluator gets no samples before the pre-trigger part is filled
        // (position priority) or after the trigger.
        const bool fires = !c.triggered && armed && TriggerFires(c, m_triggerRam, raw, tick);
        const bool pairComplete = !c.doubleRate || n % 2 == 1;
        bool wroteWord = true;  // the sample went into a word of its own
        if (!c.compressed)
            c.Write(word, 1);
        else if (!c.doubleRate)
            wroteWord = c.runs.Record(word);
        else if (!pairComplete)
            c.pendingFirst = word;
        else
            wroteWord = c.runs.RecordPair(c.pendingFirst, word);
        // Comes after the recording, because the trigger address is found from the word just
        // written or from the run just lengthened.
        if (fires)
            MarkTrigger(n, wroteWord);
        else if (c.triggerPending && pairComplete) {
            c.triggerPending = false;
            // Here n is the second sample of the pair and the trigger was n - 1. If the pair got
            // words of its own, the trigger lies two words back; otherwise it is in the pending
            // run.
            PlaceCompressedTrigger(c, n - 1, wroteWord ? 2 : 0);
        }
        const uint64_t trailer = c.doubleRate ? 0 : kTrailerWords;
        // Leaves room for the trailer: with depth 1024, pre-trigger 512 and two trailer words,
        // recording ends 510 words after the trigger. Waiting for pairComplete keeps a pair from
        // being cut in half.
        if (c.triggered && pairComplete && c.wordsWritten - c.wordsAtTrigger + trailer >= c.depth - c.preTrigger)
            StopCapture();
    }
}

void CQX5200Model::MarkTrigger(uint64_t n, bool wroteWord)
{
    CaptureState& c = *m_capture;
    c.triggered = true;
    c.triggerSample = n;
    c.wordsAtTrigger = c.wordsWritten;
    m_record.triggered = true;
    m_record.triggerSample = n;
    if (!c.compressed) {
        c.triggerAddress = c.LastWritten();
        c.offsetWord = 0;
    } else if (c.doubleRate && n % 2 == 0) {
        c.triggerPending = true;  // placed once its pair is recorded
    } else {
        PlaceCompressedTrigger(c, n, wroteWord ? 1 : 0);
    }
}

void CQX5200Model::StopCapture()
{
    if (!m_capture || !m_capture->running) return;
    CaptureState& c = *m_capture;
    if (c.doubleRate && c.sampleNumber % 2 == 1) AdvanceCapture(1);  // the pair is completed before the memory closes
    // The sample added above may have met the end condition and closed the capture in a nested
    // call; going on would flush and close it twice.
    if (!c.running) return;
    // The pending run must be written out before the trailer, or its samples would be missing from
    // the memory or come after the end mark.
    if (c.compressed) c.runs.Flush();
    if (!c.doubleRate) {
        c.Write(kTrailerWord, 0);
        c.Write(kTrailerWord, 0);
    }
    c.running = false;
}

// With channel 31 as its own carrier, that bit is 0 both in the recorded sample words and in
// ExpectedSample, so the mask can stay whole. Any other carrier channel is taken out.
uint32_t CQX5200Model::ComparableChannels() const
{
    std::lock_guard guard(m_lock);
    // compressed, the carrier channel's own level is not kept (it carries channel 31)
    return m_record.carrierBit == kRunLengthMarker ? m_record.channelMask : m_record.channelMask & ~m_record.carrierBit;
}

uint32_t CQX5200Model::ExpectedSample(uint64_t n) const
{
    std::lock_guard guard(m_lock);
    if (!m_capture) return 0;
    // The recorded channels at their own levels, worked out from the signal rather than from the
    // recorded word: compressed, the carrier channel's own level is not kept (it carries channel
    // 31, or is channel 31 itself when that channel is not recorded).
    const CaptureState& c = *m_capture;
    // Works for any sample number, as n is not checked against the samples taken. Without a
    // capture the result is 0.
    const uint32_t recorded = RawSample(c, n) & c.mask;
    return c.compressed ? recorded & ~c.carrier : recorded;
}

void CQX5200Model::PrepareReadBack(uint32_t byteCount)
{
    // Cleared before the check, so that without a capture the reply announces 0 bytes instead of
    // offering old data.
    m_readBack.Clear();
    if (!m_capture) return;
    const CaptureState& c = *m_capture;
    // Whole words only, and at most two more than the depth: a request for 10 bytes gives 2 words,
    // or 8 bytes.
    const uint32_t words = std::min<uint32_t>(byteCount / 4, c.depth + 2);
    m_readBack.Assign(size_t(words) * 4);
    for (uint32_t i = 0; i < words; ++i)
        Put32(m_readBack.Data() + size_t(i) * 4, c.At(uint64_t(m_readStart) + i));
}

}  // namespace vynsim
