#pragma once
// A scratch folder for one test: a fresh private folder under the system's temporary folder,
// removed with everything in it when the object goes.
#include <string>

namespace vyn::testkit {

class TempFolder {
public:
    TempFolder();  // throws std::runtime_error when no folder can be made
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The path of a name (or relative path) inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace vyn::testkit
