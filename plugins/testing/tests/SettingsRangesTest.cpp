// How each built plug-in loads a settings record that holds a value outside a setting's range:
// refused, as a tool's --set of that value is, with the plug-in's settings left as they were (the
// host then keeps the record's bytes as read). Every plug-in that names its settings is swept,
// every whole-number setting its record holds, just past either end of the setting's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ILogicPlug.h"
#include "LoadedPlug.h"
#include "PlugSection.h"
#include "PlugToolAccess.h"

namespace {

struct RangedSetting {
    std::string name;
    long long min = 0, max = 0;
};

// The whole-number settings of a listing ("name<TAB>kind<TAB>value" lines) with their ranges.
std::vector<RangedSetting> RangedSettings(const std::string& listing)
{
    std::vector<RangedSetting> settings;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t'), kindEnd = line.find('\t', tab + 1);
        if (tab == std::string::npos || kindEnd == std::string::npos) continue;
        const std::string kind = line.substr(tab + 1, kindEnd - tab - 1);
        RangedSetting setting{line.substr(0, tab)};
        long long min = 0, max = 0;
        if (std::sscanf(kind.c_str(), "int %lld..%lld", &min, &max) == 2)
            setting.min = min, setting.max = max;
        else if (kind == "bool")
            setting.max = 1;
        else if (kind == "colour")
            setting.max = 0xFFFFFF;
        else if (kind.rfind("choice ", 0) == 0)
            setting.max = static_cast<long long>(std::count(kind.begin(), kind.end(), '|'));
        else
            continue;  // a text or a real
        settings.push_back(setting);
    }
    return settings;
}

class CToolPlug {
public:
    CToolPlug(const std::string& folder, const std::string& name) : m_loaded(folder, name)
    {
        m_list = m_loaded.library.Function<ListPlugSettingsProc>(kListPlugSettingsSymbol);
        m_set = m_loaded.library.Function<SetPlugSettingProc>(kSetPlugSettingSymbol);
    }
    ILogicPlug* Plug() const { return m_loaded.plug; }
    std::unique_ptr<ILogicPlug> Fresh()
    {
        auto create = m_loaded.library.Function<CreatePlugProc>(kCreatePlugSymbol);
        return std::unique_ptr<ILogicPlug>(create != nullptr ? create() : nullptr);
    }
    std::string Listing() const
    {
        if (m_list == nullptr || Plug() == nullptr) return "";
        std::vector<char> text(static_cast<size_t>(std::max(m_list(Plug(), nullptr, 0), 0)) + 1);
        m_list(Plug(), text.data(), static_cast<int>(text.size()));
        return text.data();
    }
    bool Set(const std::string& name, long long value, std::string* why = nullptr)
    {
        char reason[512] = "";
        const bool set = m_set(Plug(), name.c_str(), std::to_string(value).c_str(), reason, sizeof reason) != 0;
        if (why != nullptr) *why = reason;
        return set;
    }

private:
    LoadedPlug m_loaded;
    ListPlugSettingsProc m_list = nullptr;
    SetPlugSettingProc m_set = nullptr;
};

int IntAt(const std::vector<BYTE>& bytes, size_t offset)
{
    int value = 0;
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Where the record holds the setting: the plug-in's section stored with two neighbouring values a
// tool sets (they differ in their lowest byte, the int's first), found only where each section
// holds its value there; the section with the first value, or false (a setting not stored).
bool LocateSetting(CToolPlug& tool, const RangedSetting& setting, std::vector<BYTE>* section, size_t* offset)
{
    const std::pair<long long, long long> pairs[] = {{setting.max, setting.max - 1}, {setting.min, setting.min + 1}};
    for (const auto& [first, second] : pairs) {
        if (first == second || !tool.Set(setting.name, second)) continue;
        const std::vector<BYTE> withSecond = StorePlugSection(*tool.Plug());
        if (!tool.Set(setting.name, first)) continue;
        const std::vector<BYTE> withFirst = StorePlugSection(*tool.Plug());
        if (withFirst.size() != withSecond.size()) continue;
        const auto differ = std::mismatch(withFirst.begin(), withFirst.end(), withSecond.begin());
        if (differ.first == withFirst.end()) return false;  // not in the record
        *offset = static_cast<size_t>(differ.first - withFirst.begin());
        if (IntAt(withFirst, *offset) != first || IntAt(withSecond, *offset) != second) continue;
        *section = withFirst;
        return true;
    }
    return false;
}

TEST(SettingsRanges, EveryPlugInRefusesARecordWithAValueOutsideASettingsRangeAsAToolIs)
{
    std::vector<std::string> plugs;
    for (const auto& entry : std::filesystem::directory_iterator(VYN_PLUG_FOLDER))
        if (entry.path().extension() == ".plu") plugs.push_back(entry.path().stem().string());
    std::sort(plugs.begin(), plugs.end());
    std::set<std::string> checked;
    for (const std::string& name : plugs) {
        CToolPlug tool(VYN_PLUG_FOLDER, name);
        ASSERT_NE(tool.Plug(), nullptr) << name;
        for (const RangedSetting& setting : RangedSettings(tool.Listing())) {
            std::vector<BYTE> section;
            size_t offset = 0;
            if (!LocateSetting(tool, setting, &section, &offset)) continue;
            for (const long long outside : {setting.max + 1, setting.min - 1}) {
                if (outside > INT_MAX || outside < INT_MIN) continue;
                SCOPED_TRACE(name + " " + setting.name + "=" + std::to_string(outside));
                std::string why;
                EXPECT_FALSE(tool.Set(setting.name, outside, &why)) << "a tool's value out of range";
                std::vector<BYTE> bad = section;
                const int value = static_cast<int>(outside);
                std::memcpy(bad.data() + offset, &value, sizeof value);
                std::unique_ptr<ILogicPlug> reader = tool.Fresh();
                const std::vector<BYTE> before = StorePlugSection(*reader);
                EXPECT_FALSE(LoadPlugSection(*reader, bad)) << "loaded where --set says: " << why;
                EXPECT_EQ(StorePlugSection(*reader), before) << "the settings it had are kept";
                checked.insert(name + " " + setting.name);
            }
        }
    }
    // The settings whose records loaded out of range before, among those swept.
    for (const char* setting :
         {"CAN busFrequency", "Busxfer busFrequency", "Bareframe voltage", "Bareframe resolution", "Bareframe unit",
          "SPI frameLength", "LIN baudRate", "HART baudRate", "ModBus baudRate", "OpenTherm baudRate"})
        EXPECT_EQ(checked.count(setting), 1u) << setting << " was not swept";
}

}  // namespace
