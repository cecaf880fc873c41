// The command layer against a scripted analyzer that answers from fixed reply bytes, so the
// driver's reading of the identification and status layouts is checked apart from the simulator.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "DeviceOpt.h"
#include "PortLib.h"
#include "drivers/gen1/common/InterfaceClass.h"
#include "platform/usb/UsbSimBus.h"

namespace q = qx5200;
namespace {

const GUID kFamily = gen1::kQX5200InterfaceClass;

// Plays the analyzer's side of the exchange: a command packet written to PIPE01 prepares at most
// one reply, and a read from PIPE00 collects it. Tests script the answers by editing the public
// fields under the lock.
class ScriptedAnalyzer : public ISimUsbDevice {
public:
    ScriptedAnalyzer()
    {
        identification[8] = 0x02;                   // configured
        identification[9] = 0x0B;                   // QX5532
        registers[q::kRegClock] = {0x1F, 0, 0, 0};  // 200 MHz, as the default settings ask
        // Sized in full here because SetStatus copies into this vector without growing it.
        registers[q::kRegControl] = std::vector<uint8_t>(q::kStatusBytes, 0);
    }

    bool HasPipe(const std::string& name) const override { return name == "PIPE00" || name == "PIPE01"; }

    DWORD Transfer(const std::string& pipe, UsbDirection direction, BYTE* buffer, DWORD length, DWORD* transferred,
                   DWORD) override
    {
        std::lock_guard guard(lock);
        *transferred = 0;
        // Only a whole packet counts as a command; a transfer of another length or on another pipe
        // ends in the timeout below.
        if (pipe == "PIPE01" && direction == UsbDirection::Out && length == q::kPacketSize) {
            Answer(buffer);
            *transferred = length;
            return UsbError::Success;
        }
        if (pipe == "PIPE00" && direction == UsbDirection::In && replyPending && length >= q::kReplySize) {
            std::memcpy(buffer, reply, q::kReplySize);
            // A reply is delivered once, so a second read without a new command times out.
            replyPending = false;
            *transferred = q::kReplySize;
            return UsbError::Success;
        }
        return UsbError::Timeout;
    }

    std::mutex lock;
    uint8_t identification[q::kReplySize] = {};
    std::map<uint32_t, std::vector<uint8_t>> registers;  // read data by address
    bool statusFails = false;

private:
    void Answer(const uint8_t* packet)
    {
        const int opcode = int(q::GetU16(packet));
        // The payload starts after the two opcode bytes.
        const uint8_t* payload = packet + 2;
        std::memset(reply, 0, sizeof reply);
        if (opcode == q::kOpIdentify) std::memcpy(reply, identification, sizeof reply);
        if (opcode == q::kOpRegisterRead && payload[0] == q::kAccessRegister) {
            const uint32_t address = q::GetU32(payload + q::kPayloadAddress);
            if (address == q::kRegControl && statusFails) {
                // The command packet is still accepted, but with no reply pending the read that
                // follows times out. That is how a failed status read is played.
                replyPending = false;
                return;
            }
            // An address with no scripted data gets an empty vector here, so its reply data stays
            // zero. Scripted data must fit in the reply behind kReplyDataOffset, as the copy has
            // no limit of its own.
            const std::vector<uint8_t>& data = registers[address];
            std::copy(data.begin(), data.end(), reply + q::kReplyDataOffset);
        }
        // Written last, so the echoed opcode replaces bytes 0 and 1 of the identification.
        q::PutU16(reply, uint32_t(opcode));
        replyPending = (q::OpcodeFlags(opcode) & q::kFlagReply) != 0;
    }

    uint8_t reply[q::kReplySize] = {};
    bool replyPending = false;
};

class DeviceOptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's members, opt included, are constructed before SetUp runs, so the command
        // layer exists before its analyzer is attached.
        ASSERT_TRUE(CSimUsbBus::Instance().Attach(vyn::GuidToString(kFamily).GetString(), "scripted-0", analyzer));
        InitializeInterface(&kFamily);
    }
    void TearDown() override { CSimUsbBus::Instance().DetachAll(); }

    void SetStatus(std::initializer_list<uint8_t> bytes)
    {
        std::lock_guard guard(analyzer->lock);
        std::vector<uint8_t>& status = analyzer->registers[q::kRegControl];
        // Clearing first keeps bytes of an earlier, longer list from showing through. The list may
        // hold at most kStatusBytes values.
        std::fill(status.begin(), status.end(), 0);
        std::copy(bytes.begin(), bytes.end(), status.begin());
    }
    DeviceStatus Poll()
    {
        DeviceStatus status{};
        // The result is ignored because some cases poll an analyzer that fails or is offline; the
        // zeroed status is judged by its fields.
        opt.GetDevStatus(&status);
        return status;
    }

    std::shared_ptr<ScriptedAnalyzer> analyzer = std::make_shared<ScriptedAnalyzer>();
    CDeviceOpt opt{0, *q::FindModel("QX5532"), "/nonexistent"};
};

TEST_F(DeviceOptTest, VersionWordsAndIdentifierComeFromTheirReplyBytes)
{
    // Multi-byte values are low byte first: 06 05 reads as 0x0506, and the last four bytes, EF BE
    // AD DE, give the serial DEADBEEF. The two leading zeros are overwritten by the opcode echo.
    const uint8_t bytes[] = {0, 0, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x02, 0x0B, 0x07, 0xEF, 0xBE, 0xAD, 0xDE};
    std::memcpy(analyzer->identification, bytes, sizeof bytes);
    DeviceInfo info{};
    ASSERT_TRUE(opt.ReadVersion(&info));
    EXPECT_EQ(info.VersionWord, 0x0506);       // reply bytes 6..7
    EXPECT_EQ(info.FirmwareVersion, 0x0102);   // bytes 2..3
    EXPECT_EQ(info.UsbVersion, 0x07);          // byte 10
    EXPECT_EQ(info.AlgorithmVersion, 0x0304);  // bytes 4..5
    EXPECT_STREQ(info.SerialNumber, "DEADBEEF");
}

TEST_F(DeviceOptTest, StatusBytesFillTheirFields)
{
    // Flags 0x38 set bits 3, 4 and 5. The counters are little-endian 32-bit values: 10 27 00 00 is
    // 0x2710, or 10000, and 20 4E 00 00 is 20000. Progress 128 scales to 128 * 100 / 255, about
    // 50.
    SetStatus(
        {0x38, 128, 0x5A, 0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0});
    const DeviceStatus s = Poll();
    EXPECT_EQ(s.State, kDeviceReady);
    EXPECT_EQ(s.CaptureState, kCaptureIdle);
    EXPECT_EQ(s.Triggered, 1);
    EXPECT_EQ(s.DriverByte8, 1);  // flag bit 5
    EXPECT_EQ(s.DriverByte9, 0);  // the flags carried a capture state
    EXPECT_EQ(s.Progress, 50);    // 128 of 255
    EXPECT_EQ(s.DriverByte4, 0x5A);
    EXPECT_EQ(s.Levels.Words[0], 0x04030201u);
    EXPECT_EQ(s.PrevLevels.Words[0], 0x08070605u);
    EXPECT_EQ(s.FreqCountA, 10000u);
    EXPECT_EQ(s.FreqCountB, 20000u);
    EXPECT_EQ(s.PodMask, 0);
}

// The steps share one command layer and depend on their order. Flags 0x02 lack bit 4, so the last
// known capture state is repeated: running in the third step. A failed status read still reports
// the old state once, but after it the same flags give idle, so the remembered state is gone by
// then.
TEST_F(DeviceOptTest, CaptureStateAcrossALostAndFoundAnalyzer)
{
    struct Step {
        const char* what;
        uint8_t configured;  // identification byte 8
        uint8_t identity;    // identification byte 9
        bool statusFails;
        uint8_t flags;
        BYTE state;
        BYTE captureState;
        BYTE byte9;
    } steps[] = {
        {"present, not configured", 0x00, 0x0B, false, 0x12, kDeviceUnconfigured, kCaptureIdle, 0},
        {"configured, running", 0x02, 0x0B, false, 0x12, kDeviceReady, kCaptureRunning, 0},
        {"flags without a capture state", 0x02, 0x0B, false, 0x02, kDeviceReady, kCaptureRunning, 1},
        {"busy", 0x02, 0x0B, false, 0x13, kDeviceReady, kCaptureRunningAlt, 0},
        {"status read fails", 0x02, 0x0B, true, 0x13, kDeviceReady, kCaptureRunningAlt, 0},
        {"found again, no capture state", 0x02, 0x0B, false, 0x02, kDeviceReady, kCaptureIdle, 1},
        {"status read fails again", 0x02, 0x0B, true, 0x12, kDeviceReady, kCaptureIdle, 0},
        {"another model answers", 0x02, 0x0C, false, 0x12, kDeviceOffline, kCaptureIdle, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            // This block must end before SetStatus is called, which takes the same non-recursive
            // mutex and would otherwise deadlock.
            std::lock_guard guard(analyzer->lock);
            analyzer->identification[8] = step.configured;
            analyzer->identification[9] = step.identity;
            analyzer->statusFails = step.statusFails;
        }
        SetStatus({step.flags});
        const DeviceStatus s = Poll();
        EXPECT_EQ(s.State, step.state);
        EXPECT_EQ(s.CaptureState, step.captureState);
        EXPECT_EQ(s.DriverByte9, step.byte9);
    }
}

}  // namespace
