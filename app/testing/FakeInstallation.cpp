/*
 * Builds a throwaway program folder on disk and points the program at it for the object's
 * lifetime. The constructor links the built and fake drivers into Hardware, writes the device list
 * and only then switches the program folder; the destructor switches back and deletes the tree.
 * Plug-in and language folders are added on request, as links when they are only read and as
 * copies when they must be edited.
 */
#include "testing/FakeInstallation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace vyn::testing {

std::string FakeDriverFile(const std::string& name) { return "libDriver" + name + ".so"; }

namespace {
// Every file of `from` appears in `to` as a link (drivers find their images beside themselves),
// except the driver list, which each installation writes for itself.
void LinkFiles(const fs::path& from, const fs::path& to)
{
    // Errors are dropped: a missing source folder gives no links, and a name already present keeps
    // its first link.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(from, error)) {
        if (entry.is_regular_file() && entry.path().filename() != "Devices.xml")
            fs::create_symlink(entry.path(), to / entry.path().filename(), error);
    }
}
}  // namespace

FakeInstallation::FakeInstallation(const std::vector<DeviceEntry>& entries)
{
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "vyn-install-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary installation folder";
    m_folder = pattern;
    const fs::path hardware = fs::path(m_folder) / "Hardware";
    fs::create_directories(hardware);
    LinkFiles(fs::path(VYN_BUILT_PROGRAM_DIR) / "Hardware", hardware);
    LinkFiles(VYN_FAKE_DRIVER_DIR, hardware);
    fs::copy_file(fs::path(VYN_BUILT_PROGRAM_DIR) / "ImmEx.dll", fs::path(m_folder) / "ImmEx.dll");
    // The list is complete before the program folder changes, so a lookup there never meets a
    // half-made installation.
    WriteDeviceList(entries);
    vyn::SetProgramFolderForTesting(m_folder.c_str());
}

FakeInstallation::~FakeInstallation()
{
    // Reset first, so the program no longer points at a folder being deleted. remove_all deletes
    // links themselves, not their targets, and the error code keeps the destructor from throwing.
    vyn::SetProgramFolderForTesting("");
    std::error_code error;
    fs::remove_all(m_folder, error);
}

void FakeInstallation::WriteDeviceList(const std::vector<DeviceEntry>& entries) const
{
    const fs::path path = fs::path(m_folder) / "Hardware" / "Devices.xml";
    std::error_code error;
    fs::remove(path, error);  // never written through a link into the build's own list
    std::ofstream xml(path);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices>\n";
    for (const DeviceEntry& e : entries)
        xml << "  <Device>\n    <DeviceName>" << e.name << "</DeviceName>\n    <DeviceInterface>" << e.library
            << "</DeviceInterface>\n  </Device>\n";
    xml << "</Devices>\n";
}

void FakeInstallation::LinkBuiltFolder(const std::string& name) const
{
    std::error_code error;
    // A link, so anything written below it lands in the build's own folder; InstallLanguagesFor
    // copies for that reason.
    fs::create_directory_symlink(fs::path(VYN_BUILT_PROGRAM_DIR) / name, fs::path(m_folder) / name, error);
    if (error) ADD_FAILURE() << "cannot link the built " << name << " folder: " << error.message();
}

void FakeInstallation::InstallLanguagesFor(const std::string& module) const
{
    const fs::path folder = fs::path(m_folder) / "Language";
    std::error_code error;
    fs::copy(fs::path(VYN_BUILT_PROGRAM_DIR) / "Language", folder, fs::copy_options::recursive, error);
    if (error) ADD_FAILURE() << "cannot copy the built language files: " << error.message();
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.path().filename() != "vynTrace.lang") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // Closed before the same path is opened for writing, which empties the file.
        in.close();
        std::string content = text.str();
        const std::string key = "module=vynTrace";
        // Replaces the first match only; a file without the key is written back unchanged.
        if (const size_t at = content.find(key); at != std::string::npos)
            content.replace(at, key.size(), "module=" + module);
        std::ofstream(entry.path()) << content;
    }
}

std::string FakeInstallation::MakeFolder(const std::string& name) const
{
    const fs::path folder = fs::path(m_folder) / name;
    // An existing folder is accepted, so asking for the same name twice gives the same folder with
    // its files.
    fs::create_directories(folder);
    return folder.string();
}

}  // namespace vyn::testing
