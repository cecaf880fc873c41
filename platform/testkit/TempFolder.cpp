#include "platform/testkit/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vyn::testkit {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vyn-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder in " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;  // a test that has already removed it is no failure
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace vyn::testkit
