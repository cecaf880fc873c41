#pragma once
// A temporary folder laid out like an installation, made the program folder while it lives: the
// default trigger table, and a Hardware folder with the built drivers (real and fake) and a
// Devices.xml that lists exactly the entries a test names.
#include <string>
#include <utility>
#include <vector>

namespace vyn::testing {

struct DeviceEntry {
    std::string name;     // DeviceName
    std::string library;  // DeviceInterface, relative to Hardware
};

// The fake driver library of a fake device name ("FakeA" -> "libDriverFakeA.so").
std::string FakeDriverFile(const std::string& name);

class FakeInstallation {
public:
    explicit FakeInstallation(const std::vector<DeviceEntry>& entries);
    ~FakeInstallation();
    FakeInstallation(const FakeInstallation&) = delete;
    FakeInstallation& operator=(const FakeInstallation&) = delete;

    const std::string& Folder() const { return m_folder; }
    // Rewrites Devices.xml with these entries.
    void WriteDeviceList(const std::vector<DeviceEntry>& entries) const;
    // Makes the build's folder of that name ("Plug", "Language") part of the installation.
    void LinkBuiltFolder(const std::string& name) const;
    // A copy of the build's language files whose program files name `module` (a test executable
    // that holds the program's code) as the library they are for.
    void InstallLanguagesFor(const std::string& module) const;
    // A fresh folder inside the installation folder, for a test's files.
    std::string MakeFolder(const std::string& name) const;

private:
    std::string m_folder;
};

}  // namespace vyn::testing
