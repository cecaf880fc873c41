/*
 * Runs the analyzer through a framed link on top of the command server: it finds and claims a
 * device, loads its configuration image, arms a capture, follows it and reads the samples back.
 * Poll does the connecting, and reconnects after a failure has set lost_. Arm sets running_,
 * PollCapture clears it once the capture is done, and ReadPiece refuses to work before that. g_ is
 * the working copy of the settings from which the control patterns are built, so it must be
 * current before WriteControl. lock_ has to be recursive, because StopAndRead calls Poll and Poll
 * calls Release, each taking it again.
 */
#include "DemoDriver.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>

#include "drivers/gen1/common/Bytes.h"
#include "drivers/portlib/StandInGuard.h"
#include "platform/core/Trace.h"

namespace demo {

namespace {
constexpr const char* kNoDevice = "Open comm port failed. No device found.\r\n";
constexpr const char* kResetFailed = "Reset comm port failed.\r\n";
constexpr const char* kInfoFailed = "Access device info. failed.\r\n";
constexpr const char* kCommFailed = "Communication failed.\r\n";
constexpr const char* kConfigFailed = "Device Configurations failed.\r\n";
constexpr const char* kImageNotOpened = "打开文件失败!";
constexpr uint32_t kResetTimeoutMs = 10;
constexpr int kResetReadsMax = 64;  // a device that always answers cannot hold the reset forever
constexpr std::size_t kImagePadding = 500;
constexpr std::size_t kImagePiece = 65535;
constexpr int kImageAttempts = 3;
constexpr int kOpenAttempts = 2;
constexpr uint32_t kLatencyNs = 35;

// Gives the part after the last slash or backslash: "a/b\c" gives "c", and a path without either
// comes back whole. The result names both the device's command server and its claim.
std::string LastComponent(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

CDemoDriver::CDemoDriver(DriverEnvironment env) : env_(std::move(env)) {}

CDemoDriver::~CDemoDriver() { Release(); }

// Keeps the text as the last failure and traces it. It returns nothing, hence the "return
// Fail(...), false" form in the callers.
void CDemoDriver::Fail(const char* text)
{
    lastFailure_ = text;
    VYN_TRACE("demo", "%s", text);
}

int CDemoDriver::Transact(uint8_t* buffer, uint8_t mode, uint16_t reg, std::size_t length, uint8_t p1, uint8_t p2)
{
    // Register traffic passes through here, so a missing or lost link is refused before anything
    // is sent. A failure does not set lost_ by itself; Poll does that when its own reads fail.
    if (!link_ || lost_ || link_->Transact(buffer, mode, reg, length, p1, p2) != kTransactOk) {
        Fail(kCommFailed);
        return kTransactFailed;
    }
    return kTransactOk;
}

bool CDemoDriver::WriteRegister(uint16_t reg, uint32_t value, std::size_t bytes, uint8_t mode)
{
    uint8_t data[4];
    // PutU32 fills all four bytes, of which the first `bytes` are sent.
    gen1::PutU32(data, value);
    return Transact(data, mode, reg, bytes) == kTransactOk;
}

bool CDemoDriver::ReadRegister(uint16_t reg, std::size_t bytes, uint8_t mode, uint32_t& value)
{
    // GetU32 takes four bytes, so those that a read of one or three bytes does not fill must
    // already be zero.
    uint8_t data[4] = {};
    if (Transact(data, mode, reg, bytes) != kTransactOk) return false;
    value = gen1::GetU32(data);
    return true;
}

bool CDemoDriver::WriteControl(ControlPurpose purpose)
{
    const uint32_t v = ControlPattern(purpose, g_);
    if (!WriteRegister(kRegControlWord, EncodeControlWord(v), 3)) return false;
    // Some combinations of model and pattern need the aux register changed as well. The model code
    // must be known by now, which ConnectIndex sees to.
    const AuxControl aux = AuxControlFor(model_.code, v, g_);
    return !aux.needed || AuxSequence(aux.mask, aux.value);
}

bool CDemoDriver::WriteControlByte(uint8_t value)
{
    // The register is not read back, so control_ is the record of it that later changes of single
    // bits start from.
    control_ = value;
    return WriteRegister(kRegControl, value, 1);
}

// Changes the aux control register by reading it, working out the new byte and writing that twice
// in one transfer, with a strobe before and two after. The first step that fails ends the
// sequence.
bool CDemoDriver::AuxSequence(uint8_t mask, uint8_t value)
{
    uint8_t strobe = 0x20;
    if (Transact(&strobe, kModeWriteReadBackAux, kRegClockOrConfig, 1, kRegClockOrConfig, 0x20) != kTransactOk)
        return false;
    uint8_t b = 0;
    if (Transact(&b, kModeReadAux, kRegAuxControl, 1) != kTransactOk) return false;
    b = ApplyAuxBits(b, mask, value);
    uint8_t twice[2] = {b, b};
    if (Transact(twice, kModeWriteAux, kRegAuxControl, 2) != kTransactOk) return false;
    uint8_t one = 1, all = 0xFF;
    return Transact(&one, kModeWriteReadBack, kRegStrobe8F, 1, kRegStrobe8F, 1) == kTransactOk &&
           Transact(&all, kModeWriteReadBack, kRegStrobe8E, 1, kRegStrobe8E, 1) == kTransactOk;
}

bool CDemoDriver::OpenComm(int index, int& count)
{
    std::mt19937 random(uint32_t(std::time(nullptr)));
    // Two servers are used: one with a fixed name that lists the devices, and one named after the
    // chosen device, so that processes using the same device meet at the same server. One whose
    // Create failed stays in its pointer until OpenDevice calls CloseComm.
    if (!enumerator_) {
        enumerator_ = std::make_unique<CCommServer>(env_.deviceFactory);
        if (enumerator_->Create(kEnumeratorName) != 0) return Fail(kNoDevice), false;
    }
    char paths[kMaxDevices][kPathChars] = {};
    count = enumerator_->Enumerate(paths);
    // count is set by now even when the index is refused; Connect uses it to know where to stop.
    if (index < 0 || index >= count) return Fail(kNoDevice), false;
    path_ = paths[index];
    if (!client_) {
        client_ = std::make_unique<CCommServer>(env_.deviceFactory);
        if (client_->Create(LastComponent(path_)) != 0) return Fail(kNoDevice), false;
    }
    char path[kPathChars] = {};
    path_.copy(path, kPathChars - 1);
    // Open replaces the index with the number of devices, so it gets a copy.
    int found = index;
    const uint32_t sizes = client_->Open(&found, path);
    if (sizes == 0) return Fail(kNoDevice), false;
    // The two sizes come packed in one word: 0x02000040 means 64 bytes for channel 0 and 512 for
    // channel 1.
    packet0_ = sizes & 0xFFFF;
    packet1_ = sizes >> 16;
    exchange_ = std::make_unique<CServerExchange>(*client_);
    link_ = std::make_unique<CFramedLink>(*exchange_, packet1_, [random]() mutable { return uint8_t(random()); });
    return true;
}

bool CDemoDriver::ResetComm()
{
    // One packet of zeros goes out. The minimum of 1 covers a channel 0 size of zero, which can
    // occur while the packed word as a whole is not zero.
    std::vector<uint8_t> packet(std::max<std::size_t>(packet0_, 1)), in(std::min(packet1_, kDataRoom));
    uint32_t count = 0;
    if (!client_->Write(0, packet.data(), uint32_t(packet.size()), &count, kResetTimeoutMs))
        return Fail(kResetFailed), false;
    // Discards input left from earlier traffic. A read that fails means nothing more is waiting,
    // so it ends the loop as a success.
    for (int i = 0; i < kResetReadsMax; ++i)
        if (!client_->Read(1, in.data(), uint32_t(in.size()), &count, kResetTimeoutMs)) break;
    return true;
}

bool CDemoDriver::OpenDevice(int index, int& count)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        // Keeps Transact shut until the reset has gone through.
        lost_ = true;
        if (OpenComm(index, count) && ResetComm()) {
            lost_ = false;
            AnalyzerInfo info;
            if (link_->QueryDeviceInfo(info) == kInfoOk) {
                model_.hardwareVersion = info.hardwareVersion;
                configured_ = info.configured;
                return true;
            }
            Fail(kInfoFailed);
        }
        CloseComm();
    }
    // Both attempts have closed their objects, and the flag makes later transfers fail at once.
    lost_ = true;
    return false;
}

void CDemoDriver::CloseComm()
{
    // Taken down in the reverse order of building: the link was made on the exchange, and the
    // exchange on the client.
    link_.reset();
    exchange_.reset();
    client_.reset();
    enumerator_.reset();
    path_.clear();
}

bool CDemoDriver::ConnectIndex(int index)
{
    (void)index;
    uint32_t code = 0;
    // The model code is the low 24 bits; the top byte of the register is ignored here and in what
    // is stored.
    if (!ReadRegister(kRegModelCode, 4, kModeRead, code) || !IsKnownModel(code & 0xFFFFFF)) {
        VYN_TRACE("demo", "device %s: model code 0x%06x not served", path_.c_str(), code & 0xFFFFFF);
        return false;
    }
    model_.code = code & 0xFFFFFF;
    claim_ = OccupancyRecord{};
    claim_.configured = configured_ ? 1 : 0;
    if (model_.code == kModel102) claim_.identity[1] |= 0x170019;
    // The identity words do more than mark the claim: DownloadImage builds the image's file name
    // from them.
    claim_.identity[0] |= 4;
    claim_.occupancy[0] |= 0xFFFF;
    claim_.owner[2] = kDriverOwnerName;
    const DWORD result = funcSrv_.Claim(LastComponent(path_), claim_);
    // kRecordExisted is no refusal: the claim stands, but someone had set up the record before.
    if (result != 0 && result != kRecordExisted) {
        funcSrv_.Release();
        lastFailure_ = funcSrv_.Message();
        VYN_TRACE("demo", "claim of %s refused (0x%x)", path_.c_str(), result);
        return false;
    }
    claimed_ = true;
    // Connect loads the image for the first user; a later one leaves a configured device as it is.
    firstUser_ = result == 0;
    return true;
}

bool CDemoDriver::Connect(CaptureSettings& device)
{
    g_ = device;
    // Cleared until the device itself has answered the probe further down.
    g_.Set(CaptureSettings::kFastCapable, 0);
    bool ok = false;
    for (int index = 0;; ++index) {
        int count = 0;
        if (OpenDevice(index, count) && ConnectIndex(index)) {
            ok = true;
            break;
        }
        CloseComm();
        // Devices that do not open, are of an unknown model or are refused are passed over. With a
        // count of 2, indexes 0 and 1 are tried; a count of 0 ends the search after the first.
        if (index + 1 >= count) break;
    }
    if (ok) ok = AuxSequence(0, 0);
    // The image is also loaded for a later user when the device reported itself unconfigured.
    if (ok && (firstUser_ || !configured_)) ok = DownloadImage();
    uint32_t fast = 0;
    if (ok && (ok = ReadRegister(kRegStrobe8F, 1, kModeReadAux, fast)))
        g_.Set(CaptureSettings::kFastCapable, fast ? 1 : 0);
    // Clears control bits 1 and 2, which PollCapture and StopAndRead set, and sets bit 0: 0x86
    // becomes 0x81.
    if (ok) ok = WriteControl(ControlPurpose::LevelsGroup0) && WriteControlByte(uint8_t((control_ & 0xF9) | 1));
    Validate(g_, model_);
    // The validated settings go back to the caller even on failure. Otherwise the next Poll would
    // see a difference from g_ and release the connection.
    device = g_;
    return ok;
}

bool CDemoDriver::DownloadImage()
{
    const std::string file = env_.programFolder + "/" + ImageFileName(claim_.identity[0], claim_.identity[1]);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        VYN_TRACE("demo", "configuration image %s not opened", file.c_str());
        if (env_.alert) env_.alert(kImageNotOpened);
        return Fail(kConfigFailed), false;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (portlib::RefuseSimulatorStandIn(portlib::StandInKind::Image, image.data(), image.size(), "demo",
                                        file.c_str())) {
        if (env_.alert) env_.alert(kImageNotOpened);
        return Fail(kConfigFailed), false;
    }
    // The zeros are sent as part of the image, after the file's own bytes.
    image.resize(image.size() + kImagePadding, 0);
    for (int attempt = 0; attempt < kImageAttempts; ++attempt) {
        uint8_t zero = 0, start = 0x80, state = 0;
        if (Transact(&zero, kModeWriteReadBack, kRegClockOrConfig, 1, kRegClockOrConfig, 0x80) != kTransactOk ||
            Transact(&start, kModeWriteReadBack, kRegClockOrConfig, 1, kRegClockOrConfig, 0x80) != kTransactOk ||
            Transact(&state, kModeConfigStatus, kRegClockOrConfig, 1) != kTransactOk)
            return Fail(kConfigFailed), false;
        // Done is reported before any data went out, so the restart did not take effect and the
        // next attempt begins again.
        if (state & kConfigDone) continue;
        // With the padding, a file of 130000 bytes makes 130500, sent as pieces of 65535 and
        // 64965.
        for (std::size_t at = 0; at < image.size(); at += kImagePiece) {
            const std::size_t n = std::min(kImagePiece, image.size() - at);
            if (Transact(image.data() + at, kModeWriteAux, kRegImageData, n) != kTransactOk)
                return Fail(kConfigFailed), false;
        }
        if (Transact(&state, kModeConfigStatus, kRegClockOrConfig, 1) != kTransactOk) return Fail(kConfigFailed), false;
        // If the bit is missing the whole load is repeated, up to three times. A failed transfer,
        // by contrast, gives up at once.
        if (state & kConfigDone) return true;
    }
    return Fail(kConfigFailed), false;
}

void CDemoDriver::Poll(DeviceStatus& status, CaptureSettings& device, bool pollAnalyzer)
{
    std::lock_guard guard(lock_);
    if (pollAnalyzer) {
        // Changed settings drop the connection, and the code below sets the device up anew from
        // them.
        if (!(device == g_)) {
            g_ = device;
            Release();
        }
        bool poll = true;
        if (Connected()) {
            status.State = 2;
        } else {
            status.State = 0;
            // Stays false even if the connection succeeds below; its first status and levels are
            // read by the next call.
            poll = false;
            const uint64_t now = env_.ticks();
            // tried_ lets the first attempt through whatever the clock says; later ones are at
            // least kReconnectMs apart.
            if (!tried_ || now - lastTry_ >= kReconnectMs) {
                tried_ = true;
                lastTry_ = now;
                if (Connect(device)) {
                    status.State = 2;
                    status.DriverByte9 = 1;
                } else {
                    // A claim made before the failure goes with it; kept, it would refuse this
                    // driver's own next attempt as another holder.
                    Release();
                }
            }
        }
        if (poll) {
            status.CaptureState = 2;
            const bool ok = PollCapture(status) && ReadLevels(status);
            if (!ok) {
                // The next call finds the link lost and connects again, and the capture that was
                // running is given up.
                lost_ = true;
                running_ = false;
            }
        }
    }
    // The levels of the call before are handed out, then this call's are kept for the next.
    status.PrevLevels = prevLevels_;
    prevLevels_ = status.Levels;
}

bool CDemoDriver::PollCapture(DeviceStatus& status)
{
    if (!running_) return true;
    uint32_t s = 0;
    if (!ReadRegister(kRegStatus, 1, kModeReadAux, s)) return false;
    // A stop request from the device is answered by setting control bit 1.
    if ((s & kStatusStopRequest) && !WriteControlByte(uint8_t(control_ | 2))) return false;
    if ((s & kStatusTriggerMask) == kStatusTriggered) {
        status.Triggered = 1;
        flags_.triggered = true;
    }
    // Either done bit ends the capture. Until then state 1 replaces the 2 that Poll filled in
    // beforehand.
    if (!(s & (kStatusDoneA | kStatusDoneB))) {
        status.CaptureState = 1;
        return true;
    }
    flags_.stopRequest = s & kStatusStopRequest;
    flags_.doneA = s & kStatusDoneA;
    uint32_t pointer = 0, unused = 0;
    // The completion value itself is not used, but a failure to read it fails the poll.
    if (!ReadRegister(kRegWritePointer, 3, kModeRead, pointer) || !ReadRegister(kRegCompletion, 3, kModeRead, unused))
        return false;
    // At double rate one pointer step stands for two samples, so 1000 becomes 2000 before the mask
    // is applied.
    writePointer_ = (g_.DoubleRate() ? pointer * 2 : pointer) & kWritePointerMask;
    if (!WriteControlByte(uint8_t((control_ & 0xF9) | 1))) return false;
    running_ = false;
    status.CaptureState = 2;
    return true;
}

bool CDemoDriver::ReadLevels(DeviceStatus& status)
{
    uint32_t w = 0, u = 0;
    // The control word is rewritten just while idle; during a capture it stays as Arm left it.
    if (!running_ && !WriteControl(ControlPurpose::LevelsGroup0)) return false;
    if (!ReadRegister(kRegGroup0Lane0, 4, kModeRead, w)) return false;
    if (!running_ && !WriteControl(ControlPurpose::LevelsGroup1)) return false;
    if (!ReadRegister(kRegGroup1Lane0, 4, kModeRead, u)) return false;
    status.Levels.Words[0] = SwapMiddleBytes(w);
    status.Levels.Words[1] = running_ ? u : TranslateWord(u, mapB_);
    return true;
}

bool CDemoDriver::Arm(CaptureSettings& device)
{
    std::lock_guard guard(lock_);
    // Settings the device was not set up with mark the link lost. The start then fails, and a
    // later Poll connects with the new ones.
    if (!(device == g_)) {
        g_ = device;
        lost_ = true;
    }
    if (!Connected() || running_) return false;
    const bool fast = g_.DoubleRate();
    // The double rate is reached with half the clock and two samples per step. The minimum of 1
    // prevents a division by zero below.
    const uint32_t rate = std::max<uint32_t>(fast ? g_.S[CaptureSettings::kRate] / 2 : g_.S[CaptureSettings::kRate], 1);
    const uint32_t depth = g_.S[CaptureSettings::kDepth];
    const uint32_t pre = fast ? g_.PreTriggerCount() / 2 : g_.PreTriggerCount();
    // Counted in clock steps: a depth of 2048 with 512 samples before the trigger gives 768 at
    // double rate (1024 - 256) and 1536 otherwise.
    const uint32_t post = (fast ? depth / 2 : depth) - pre;
    // Bits 1 and 7 carry over from the last value written; the others come from the settings.
    uint8_t trigger = uint8_t(triggerControl_ & 0x82);
    trigger |= g_.Get(CaptureSettings::kTriggerOnMonitor) ? 0x01 : 0;
    trigger |= g_.Get(CaptureSettings::kExt0Enabled) ? 0x04 : 0;
    trigger |= g_.Get(CaptureSettings::kExt0High) ? 0x08 : 0;
    trigger |= g_.Get(CaptureSettings::kExt1Enabled) ? 0x10 : 0;
    trigger |= g_.Get(CaptureSettings::kExt1High) ? 0x20 : 0;
    trigger |= g_.Get(CaptureSettings::kExtCombineOr) ? 0x40 : 0;
    uint32_t s = 0;
    // The clock register takes 0x1000000 less the divider: 0xFFFFFF at the full kRate100MHz,
    // 0xFFFFF6 at a tenth of it. The chain stops at the first failure, leaving running_ false. Its
    // last control write clears bits 0 and 1 after the trigger and counts are in place.
    const bool ok = WriteRegister(kRegClockOrConfig, 0x1000000 - kRate100MHz / rate, 3) &&
                    WriteRegister(kRegPreTrigger, pre, 3) && WriteRegister(kRegPostTrigger, post, 3) &&
                    WriteControl(ControlPurpose::Arm) && WriteControlByte(uint8_t((control_ & 0xF9) | 1)) &&
                    WriteRegister(kRegTriggerControl, triggerControl_ = trigger, 1) &&
                    ReadRegister(kRegStatus, 1, kModeReadAux, s) && WriteControlByte(uint8_t(control_ & 0xFC)) &&
                    ReadRegister(kRegStatus, 1, kModeReadAux, s);
    if (!ok) return false;
    // The flags of the previous capture would otherwise enter the sample count and trigger
    // position of this one.
    flags_ = {};
    running_ = true;
    return true;
}

bool CDemoDriver::StopAndRead(CaptureSettings& device, CSimpleDataManager* const groups[2])
{
    std::lock_guard guard(lock_);
    if (!WriteControlByte(uint8_t(control_ | 4))) return false;
    DeviceStatus discarded{};
    // Lets PollCapture fetch the write pointer and the flags and clear running_, without which
    // ReadPiece refuses. The status itself is not needed.
    Poll(discarded, device, true);
    bool complete = true;
    for (int g = 0; g < 2; ++g) {
        const uint32_t n = SampleCount(device, flags_, writePointer_);
        device.S[CaptureSettings::kSampleCount] = n;
        groups[g]->Settings().S[CaptureSettings::kSampleCount] = n;
        for (uint32_t first = 0; first < n; first += kPieceSamples) {
            if (!ReadPiece(*groups[g], first, std::min(kPieceSamples, n - first), n)) {
                // The capture ends where the read-back failed: no sample of an earlier capture
                // is shown as part of this one.
                device.S[CaptureSettings::kSampleCount] = first;
                groups[g]->Settings().S[CaptureSettings::kSampleCount] = first;
                complete = false;
                break;
            }
        }
    }
    return complete;
}

bool CDemoDriver::ReadLane(uint16_t lane, bool withBank, uint32_t address, std::vector<uint8_t>& bytes)
{
    // The address is set again for each lane, and the length read is the size of the vector passed
    // in.
    if (!WriteRegister(kRegMemoryAddress, address & 0xFFFFFF, 3)) return false;
    if (withBank && !WriteRegister(kRegControlWord, EncodeControlWord(BankPattern(lane)), 3)) return false;
    return Transact(bytes.data(), kModeReadAux, lane, bytes.size()) == kTransactOk;
}

bool CDemoDriver::ReadPiece(CSimpleDataManager& group, uint32_t first, uint32_t count, uint32_t total)
{
    if (running_) return false;
    // WriteControl and DoubleRate below work from g_, so it takes over the settings of the group
    // being read.
    g_ = group.Settings();
    if (!WriteControl(ControlPurpose::ReadBack)) return false;
    const bool fast = g_.DoubleRate();
    uint32_t address = ReadBackAddress(g_.S[CaptureSettings::kRate], writePointer_, first, total);
    // At double rate a lane byte covers every other sample: 3 samples need 2 bytes, and an even
    // count leaves one to spare. The address is halved to match.
    const std::size_t laneBytes = fast ? count / 2 + 1 : count;
    if (fast) address /= 2;
    std::vector<uint32_t> samples(count, 0);
    if (group.Group() == 0) {
        // The two middle bytes are crossed: byte 1 of a sample comes from lane 0x92 and byte 2
        // from 0x91. Lanes without a selected channel are not read and stay zero.
        static constexpr uint16_t kLaneOfByte[4] = {0x90, 0x92, 0x91, 0x93};
        static constexpr uint16_t kSecondOfByte[4] = {0x10, 0x12, 0x11, 0x13};
        std::vector<std::vector<uint8_t>> lanes(4, std::vector<uint8_t>(laneBytes)), second = lanes;
        for (int k = 0; k < 4; ++k)
            if (((group.ChannelMask() >> (8 * k)) & 0xFF) && !ReadLane(kLaneOfByte[k], true, address, lanes[k]))
                return false;
        // The second set exists at double rate alone. It starts two addresses further on and keeps
        // the bank already chosen.
        for (int k = 0; fast && k < 4; ++k)
            if (((group.ChannelMask() >> (8 * k)) & 0xFF) && !ReadLane(kSecondOfByte[k], false, address + 2, second[k]))
                return false;
        for (uint32_t j = 0; j < count; ++j) {
            // Odd sample numbers come from the first set, even ones from the second: from sample 0
            // the order is second[0], lanes[0], second[1], lanes[1]. Parity counts from the start
            // of the capture, so a piece may begin on an odd sample.
            const auto& src = (!fast || (j + first) % 2) ? lanes : second;
            const std::size_t at = fast ? j / 2 : j;
            for (int k = 0; k < 4; ++k)
                samples[j] |= uint32_t(src[k][at]) << (8 * k);
        }
    } else {
        // mapA_ turns the channel mask into the lanes to read, and mapB_ below puts the bits of
        // each word read into channel order.
        const uint32_t laneMask = TranslateWord(group.ChannelMask(), mapA_);
        std::vector<std::vector<uint8_t>> lanes(4, std::vector<uint8_t>(laneBytes));
        for (int k = 0; k < 4; ++k)
            if (((laneMask >> (8 * k)) & 0xFF) && !ReadLane(uint16_t(kRegGroup1Lane0 + k), true, address, lanes[k]))
                return false;
        for (uint32_t j = 0; j < count; ++j) {
            const std::size_t at = std::min<std::size_t>(j, laneBytes - 1);
            uint32_t word = 0;
            for (int k = 0; k < 4; ++k)
                word |= uint32_t(lanes[k][at]) << (8 * k);
            samples[j] = TranslateWord(word, mapB_);
        }
    }
    group.Store(first, samples.data(), count);
    return true;
}

bool CDemoDriver::SetTrigger(const TriggerStep* steps, int count)
{
    std::lock_guard guard(lock_);
    // Each step is written at its own address, i times the stride. A failure leaves the steps
    // before it loaded, and a count of zero succeeds without a transfer.
    for (int i = 0; i < count; ++i) {
        auto packed = PackTriggerStep(steps[i]);
        if (!WriteRegister(kRegMemoryAddress, uint32_t(i) * kTriggerStepStride, 3) ||
            Transact(packed.data(), kModeWriteAux, kRegTriggerStep, packed.size()) != kTransactOk)
            return false;
    }
    return true;
}

void CDemoDriver::Release()
{
    std::lock_guard guard(lock_);
    // The release pattern needs a working link, so it goes out before CloseComm. A second call
    // finds no link and no claim and sends nothing.
    if (link_ && !lost_) WriteControl(ControlPurpose::Release);
    if (claimed_) funcSrv_.Release();
    claimed_ = false;
    CloseComm();
    lost_ = true;
}

LONGLONG CDemoDriver::TriggerPosition(const CaptureSettings& device)
{
    std::lock_guard guard(lock_);
    // After a stop request the position is the pre-trigger count of the settings; otherwise it is
    // the write pointer saved at the end of the capture.
    return flags_.stopRequest ? LONGLONG(device.PreTriggerCount()) : LONGLONG(writePointer_);
}

uint32_t CDemoDriver::SecondIdentity()
{
    std::lock_guard guard(lock_);
    OccupancyRecord record;
    // Taken from the shared record and not from claim_, since an earlier holder may have written
    // it. Without a claim, or if the read fails, it is 0.
    return claimed_ && funcSrv_.ReadRecord(record) ? record.identity[1] : 0;
}

void CDemoDriver::UseInternalSignalMaps()
{
    std::lock_guard guard(lock_);
    // From here on ReadLevels and ReadPiece use these maps for group 1; nothing in this code sets
    // them back.
    mapA_ = kMaskMapA;
    mapB_ = kSampleMapB;
}

}  // namespace demo
