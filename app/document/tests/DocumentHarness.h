#pragma once
// Capture documents on fake analyzers for the program's tests: an installation listing the fake
// drivers, recorded message boxes, a stub display, and helpers to make, save and open documents.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/VynTraceDoc.h"
#include "platform/testkit/UiTestKit.h"
#include "testing/FakeDevice.h"
#include "testing/FakeInstallation.h"
#include "testing/StubWavePane.h"

namespace vyn::testing {

inline DeviceEntry Fake(const std::string& name) { return {name, FakeDriverFile(name)}; }

inline DeviceBus MakeBus(const char* name, DWORD word0)
{
    DeviceBus bus{};
    std::snprintf(bus.Name, sizeof bus.Name, "%s", name);
    bus.Mask.Words[0] = word0;
    bus.Flag = 1;
    return bus;
}

// A script with two buses and a counting capture, as most tests want.
inline void ScriptTwoBusDevice(const std::string& name)
{
    FakeDeviceScript& s = Script(name);
    s.buses = {MakeBus("Data", 0xFF), MakeBus("Clock", 0x100)};
    s.capture = CountingCapture(64, 0x10, 4, 12);
}

// The whole file in one read: the damage sweeps read thousands of documents.
inline std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<BYTE> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class DocumentHarness {
public:
    explicit DocumentHarness(const std::vector<DeviceEntry>& entries = {Fake("FakeA")}) : install(entries) {}

    // A new document on the installed fake (no dialog expected), with the stub display.
    std::unique_ptr<CVynTraceDoc> NewDocument(IAcquisitionLink* link = nullptr)
    {
        auto doc = std::make_unique<CVynTraceDoc>();
        doc->SetDisplay(&display);
        doc->SetAcquisitionLink(link);
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }

    // Opens a file into a new document with its own display; null when the opening was refused.
    std::unique_ptr<CVynTraceDoc> Open(const std::string& path, StubWavePane& view)
    {
        auto doc = std::make_unique<CVynTraceDoc>();
        doc->SetDisplay(&view);
        if (!doc->OnOpenDocument(path.c_str())) return nullptr;
        return doc;
    }

    std::string PathOf(const std::string& name) const { return install.Folder() + "/" + name; }

    FakeInstallation install;
    vyn::testkit::FakeDialogs dialogs;
    vyn::testkit::ModalDriver modals;
    StubWavePane display;
};

}  // namespace vyn::testing
