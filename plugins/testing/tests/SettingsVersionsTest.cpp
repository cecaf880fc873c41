// How each built plug-in loads settings records other builds wrote: one of a later format version
// (which a later build writes when it appends fields), one written with fewer fields, one whose
// version no build writes. Each plug-in is loaded as the program loads it, from its .plu.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ILogicPlug.h"
#include "LoadedPlug.h"
#include "PlugSection.h"
#include "platform/core/DynamicLibrary.h"

namespace {

int VersionOf(const std::vector<BYTE>& record)
{
    int version = 0;
    std::memcpy(&version, record.data(), sizeof version);
    return version;
}

std::vector<BYTE> WithVersion(std::vector<BYTE> record, int version)
{
    std::memcpy(record.data(), &version, sizeof version);
    return record;
}

enum class Later { kLoads, kRefused };
enum class Shorter { kLoads, kRefused };
enum class Zero { kLoads, kRefused };

struct Rule {
    const char* plug;
    Later later;
    Shorter shorter;
    Zero zero = Zero::kRefused;
};

// The plug-ins' rules as their record formats give them.
const Rule kRules[] = {
    {"Monowire", Later::kLoads, Shorter::kRefused},
    {"PMBus", Later::kLoads, Shorter::kRefused},
    {"SMBus", Later::kLoads, Shorter::kRefused},
    {"Bareframe", Later::kLoads, Shorter::kLoads},
    {"DigRF", Later::kLoads, Shorter::kRefused, Zero::kLoads},  // the version is never refused
    {"SdSerial", Later::kLoads, Shorter::kLoads},
    {"IIS", Later::kLoads, Shorter::kRefused},
    {"CAN", Later::kLoads, Shorter::kRefused},
    {"HART", Later::kLoads, Shorter::kRefused},
    {"OpenTherm", Later::kLoads, Shorter::kRefused},
    {"JTAG", Later::kLoads, Shorter::kRefused},
    {"ISO7816", Later::kLoads, Shorter::kRefused},
    {"PS2", Later::kLoads, Shorter::kLoads},
    {"Clockline", Later::kLoads, Shorter::kLoads},
    {"Manchester", Later::kRefused, Shorter::kLoads},
    {"Miler", Later::kRefused, Shorter::kLoads},
    {"NEC", Later::kRefused, Shorter::kLoads},
    {"Wiegand", Later::kRefused, Shorter::kLoads},
    {"SDQ", Later::kRefused, Shorter::kLoads},
    {"HDQ", Later::kRefused, Shorter::kLoads},
};

TEST(SettingsVersions, EachPlugInLoadsTheRecordsItsFormatAllows)
{
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.plug);
        LoadedPlug source(VYN_PLUG_FOLDER, rule.plug);
        ASSERT_NE(source.plug, nullptr) << source.library.ErrorText().GetString();
        const std::vector<BYTE> record = StorePlugSection(*source.plug);
        ASSERT_GT(record.size(), sizeof(int));
        const int version = VersionOf(record);
        ASSERT_GE(version, 1);

        // A later build's record: this build's fields first, then what it added.
        std::vector<BYTE> later = WithVersion(record, version + 1);
        later.insert(later.end(), {1, 2, 3, 4, 5, 6, 7, 8});
        LoadedPlug reader(VYN_PLUG_FOLDER, rule.plug);
        EXPECT_EQ(LoadPlugSection(*reader.plug, later) != FALSE, rule.later == Later::kLoads) << "a later version";
        if (rule.later == Later::kLoads) {
            EXPECT_EQ(StorePlugSection(*reader.plug), record) << "the later record's fields as stored";
        }

        // Fewer fields: the record of a build that had not yet added its last field.
        std::vector<BYTE> shorter(record.begin(), record.end() - 1);
        LoadedPlug older(VYN_PLUG_FOLDER, rule.plug);
        EXPECT_EQ(LoadPlugSection(*older.plug, shorter) != FALSE, rule.shorter == Shorter::kLoads) << "fewer fields";

        // Version 0 was never written: not this plug-in's record.
        LoadedPlug other(VYN_PLUG_FOLDER, rule.plug);
        EXPECT_EQ(LoadPlugSection(*other.plug, WithVersion(record, 0)) != FALSE, rule.zero == Zero::kLoads)
            << "version 0";
    }
}

// The program keeps a block its plug-in reads only in part as damage, so every plug-in reads its own
// record to the last byte.
TEST(SettingsVersions, EveryPlugInReadsItsOwnRecordWhole)
{
    std::vector<std::string> plugs;
    for (const auto& entry : std::filesystem::directory_iterator(VYN_PLUG_FOLDER))
        if (entry.path().extension() == ".plu") plugs.push_back(entry.path().stem().string());
    ASSERT_FALSE(plugs.empty());
    for (const std::string& name : plugs) {
        SCOPED_TRACE(name);
        LoadedPlug source(VYN_PLUG_FOLDER, name);
        ASSERT_NE(source.plug, nullptr) << source.library.ErrorText().GetString();
        std::vector<BYTE> record = StorePlugSection(*source.plug);
        LoadedPlug reader(VYN_PLUG_FOLDER, name);
        CMemFile file(record.data(), static_cast<UINT>(record.size()));
        CArchive ar(&file, CArchive::load);
        EXPECT_TRUE(reader.plug->Serialize(&ar));
        EXPECT_EQ(ar.RemainingBytes(), 0u) << "of " << record.size() << " bytes";
    }
}

}  // namespace
