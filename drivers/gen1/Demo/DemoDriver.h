/*
 * Keeps the process's one set of analyzer state: the server clients, the exchange and framed link,
 * the driver's copy of the settings, and its claim on the shared device. DemoLibrary.cpp builds a
 * single CDemoDriver and hands it to each device object it creates, so calls through different
 * devices meet in the same state. The USB layer, clock, program folder and message box come in
 * through DriverEnvironment, so substitutes can stand in for them.
 */
#pragma once
// The QXK4164 driver's register sequences on driver-wide state under one lock: connect (open,
// claim, configuration image), status poll, arm, stop and read back, trigger packing, release.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CommServer.h"
#include "DeviceRecords.h"
#include "FramedLink.h"
#include "Registers.h"
#include "SampleStore.h"
#include "ServerLink.h"
#include "SharedRecord.h"

namespace demo {

constexpr uint32_t kReconnectMs = 2000;
constexpr uint32_t kPieceSamples = 8192;
constexpr const char* kEnumeratorName = "QARSCOPE";
constexpr const char* kDriverOwnerName = "Qarscope Driver for vynTrace LogicAnalyzer";

struct DriverEnvironment {
    CCommServer::DeviceFactory deviceFactory;  // the USB layer the serving thread drives
    std::function<uint64_t()> ticks;           // milliseconds
    std::string programFolder;                 // holds Hardware/QXK4164/
    // May be left empty. It can be called with the driver's lock held, so it must not wait for the
    // UI thread; ShowAlert copies the text and posts it.
    std::function<void(const char*)> alert;    // message boxes, shown on the UI thread
};

class CDemoDriver {
public:
    explicit CDemoDriver(DriverEnvironment env);
    ~CDemoDriver();

    void Poll(DeviceStatus& status, CaptureSettings& device, bool pollAnalyzer);
    bool Arm(CaptureSettings& device);
    // The compiler does not check the 2, since groups is a plain pointer: the caller must supply
    // two entries.
    bool StopAndRead(CaptureSettings& device, CSimpleDataManager* const groups[2]);
    bool SetTrigger(const TriggerStep* steps, int count);
    void Release();
    LONGLONG TriggerPosition(const CaptureSettings& device);
    // The second identity word of the occupancy record; 0 without a claim.
    uint32_t SecondIdentity();
    void UseInternalSignalMaps();
    // A message box for the user, shown on the UI thread.
    void Alert(const char* text) const
    {
        if (env_.alert) env_.alert(text);
    }

    const std::string& LastFailure() const { return lastFailure_; }
    // False at first, since lost_ starts true and tried_ false; both must flip before this reports
    // a connection.
    bool Connected() const { return !lost_ && tried_; }
    const CaptureSettings& Current() const { return g_; }
    ModelInfo Model() const { return model_; }

private:
    int Transact(uint8_t* buffer, uint8_t mode, uint16_t reg, std::size_t length, uint8_t p1 = 0, uint8_t p2 = 0);
    bool WriteRegister(uint16_t reg, uint32_t value, std::size_t bytes, uint8_t mode = kModeWrite);
    bool ReadRegister(uint16_t reg, std::size_t bytes, uint8_t mode, uint32_t& value);
    bool WriteControl(ControlPurpose purpose);
    bool WriteControlByte(uint8_t value);
    bool AuxSequence(uint8_t mask, uint8_t value);
    bool OpenComm(int index, int& count);
    bool ResetComm();
    bool OpenDevice(int index, int& count);
    void CloseComm();
    bool Connect(CaptureSettings& device);
    bool ConnectIndex(int index);
    bool DownloadImage();
    bool PollCapture(DeviceStatus& status);
    bool ReadLevels(DeviceStatus& status);
    bool ReadPiece(CSimpleDataManager& group, uint32_t first, uint32_t count, uint32_t total);
    bool ReadLane(uint16_t lane, bool withBank, uint32_t address, std::vector<uint8_t>& bytes);
    void Fail(const char* text);

    DriverEnvironment env_;
    // Recursive, so a method that holds it can call another that locks it again on the same
    // thread.
    std::recursive_mutex lock_;
    std::unique_ptr<CCommServer> enumerator_, client_;
    std::unique_ptr<CServerExchange> exchange_;
    // The link keeps a reference to the exchange it is given. Members are destroyed in reverse
    // order, so declaring it after exchange_ makes the link go first.
    std::unique_ptr<CFramedLink> link_;
    std::string path_;
    std::size_t packet0_ = 0, packet1_ = 0;
    CaptureSettings g_ = CaptureSettings::Defaults();
    uint8_t control_ = 0, triggerControl_ = 0;
    bool running_ = false;
    CaptureFlags flags_;
    uint32_t writePointer_ = 0;
    bool lost_ = true, tried_ = false;
    uint64_t lastTry_ = 0;
    ChannelMask prevLevels_;
    ModelInfo model_;
    bool configured_ = false;
    // ReleaseClaim compares stamps with the shared record, so the stamps written at claim time
    // must stay here until release.
    OccupancyRecord claim_;
    CQarscope_FuncSrv funcSrv_;
    bool claimed_ = false;
    bool firstUser_ = false;
    ChannelMap mapA_ = IdentityMap(), mapB_ = IdentityMap();
    std::string lastFailure_;
};

}  // namespace demo
