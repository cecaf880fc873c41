/*
 * Holds the AC97 plug-in's settings table, item styles and CSV text; turning samples into frames
 * is left to CAc97Decoder. The table built in Declared ties the dialog rows, the stored record and
 * the setup check to the members of CAc97Settings, and Serialize saves and loads through the field
 * list taken from it. ItemStyles refers to colour fields of that table by name, so the two must be
 * changed together. CsvText reads the frames the decoder holds after an analysis and takes the row
 * names from the settings.
 */
#include "Ac97Plug.h"

#include <climits>
#include <cstring>

#include "framework/ItemDrawing.h"
#include "framework/TimeText.h"
#include "platform/core/CArchive.h"

using namespace ac97_ids;

namespace {

const PlugDescriptor kAc97Descriptor{
    "AC97",
    "1.5",
    {"AC97", "AC97"},
    {"基于AC97传输协议，对逻辑分析仪采集回来的数据按照AC97协议进行解码。支持2.3版本，并向下兼容。",
     "This Plug_in can decode acquired data base on standard AC97 bus Specifications,support V2.3 and has "
     "backward compatibility."},
};

constexpr int kMaxRowPosition = kMaxFieldBusIndex + 1;
// The position column holds "Before SDATA_OUT Bus" whole beside the list's arrow.
constexpr int kPositionWidth = 180;

}  // namespace

int Ac97RecordVersion(const CString& text)
{
    // The texts are compared character by character: "AC97_1.5" sorts between "AC97_1.0" and
    // kAc97SettingsVersion and gives 1, "AC97_3.1" gives 2, and an empty text gives 0. Since(2) in
    // Declared refers to this number, so a new field version needs a further step here.
    if (std::strcmp(text.GetString(), "AC97_1.0") < 0) return 0;
    return std::strcmp(text.GetString(), kAc97SettingsVersion) < 0 ? 1 : 2;
}

BOOL CAc97Settings::Serialize(CArchive& ar)
{
    const CSettingsFields& fields = Fields();
    if (ar.IsStoring()) {
        // The version text goes first because loading must know the field version before it can
        // tell which fields follow.
        ar << CString(kAc97SettingsVersion);
        fields.StoreFields(ar, this);
        return TRUE;
    }
    // Loading works on a copy, so a record that fails halfway leaves the present settings whole.
    // The copy starts from the present values, not the defaults, so whatever LoadFields does not
    // set keeps what it had.
    CAc97Settings loaded = *this;
    CString why;
    try {
        CString version;
        ar >> version;
        const int fieldVersion = Ac97RecordVersion(version);
        if (fieldVersion == 0) {
            VYN_TRACE("ac97", "settings refused: a record of version \"%s\" (this plug-in reads AC97_1.0 on)",
                      version.GetString());
            return FALSE;
        }
        if (!fields.LoadFields(ar, &loaded, fieldVersion, &why)) return FALSE;
    } catch (const CArchiveException& e) {
        VYN_TRACE("ac97", "settings refused: the record's version is cut short or damaged (%s)", e.what());
        return FALSE;
    }
    *this = loaded;
    return TRUE;
}

const DeclaredSettings& CAc97Settings::Declared()
{
    using S = CAc97Settings;
    // Built once, on the first call. The rows stand in dialog order, but the number in Stored is
    // the field's place in the record: useOut comes before outBus in the dialog, yet is stored at
    // 4, after the four bus numbers at 0 to 3. Renumbering a field would make saved records load
    // into the wrong members. Later fields go at the end with a higher Since, as saveCsv and
    // csvPath do at 21 and 22.
    static const DeclaredSettings declared(
        "ac97", 2, 1,
        {
            GroupRow({"总线设置", "BUS Property"}),
            Edits(BusRow(SameText("CLK"), kClock, nullptr), {Stored(0, BusField("clockBus", &S::clockBus))}),
            Edits(BusRow(SameText("SYNC"), kSync, nullptr), {Stored(1, BusField("syncBus", &S::syncBus))}),
            // Each data line's group: its use check, bus, name, place and the colours of its items
            // (the row's own colour is the address's).
            GroupRow(SameText("SDATA_OUT")),
            Edits(WithPositionEntries(
                      WithColumnTitles(
                          OutputRow({"使用", "use"}, {kUseOut, kOutBus, kOutName, kOutLocation, kCmdAddrColour}, {},
                                    {kCmdDataColour}),
                          {SameText("SDATA_OUT"),
                           {"总线名称", "Result Name"},
                           {"显示位置", "Location"},
                           {"指令地址", "CMD ADDR"}}),
                      {"在SDATA_OUT总线上面", "Before SDATA_OUT Bus"}, {"在SDATA_OUT总线下面", "After SDATA_OUT Bus"},
                      kPositionWidth),
                  {Stored(4, BoolField("useOut", &S::useOut)), Stored(2, BusField("outBus", &S::outBus)),
                   Stored(7, TextField("outName", &S::outName)),
                   Stored(6, IntField("outPosition", &S::outPosition, 0, kMaxRowPosition)),
                   Stored(11, ColourField("cmdAddrColour", &S::cmdAddrColour))}),
            Edits(ColourRow({"指令数值", "CMD DATA"}, kCmdDataColour, nullptr),
                  {Stored(12, ColourField("cmdDataColour", &S::cmdDataColour))}),
            GroupRow(SameText("SDATA_IN")),
            Edits(WithPositionEntries(
                      WithColumnTitles(
                          OutputRow({"使用", "use"}, {kUseIn, kInBus, kInName, kInLocation, kStatusAddrColour}, {},
                                    {kStatusDataColour}),
                          {SameText("SDATA_IN"),
                           {"总线名称", "Result Name"},
                           {"显示位置", "Location"},
                           {"状态地址", "STATUS ADDR"}}),
                      {"在SDATA_IN总线上面", "Before SDATA_IN Bus"}, {"在SDATA_IN总线下面", "After SDATA_IN Bus"},
                      kPositionWidth),
                  {Stored(5, BoolField("useIn", &S::useIn)), Stored(3, BusField("inBus", &S::inBus)),
                   Stored(9, TextField("inName", &S::inName)),
                   Stored(8, IntField("inPosition", &S::inPosition, 0, kMaxRowPosition)),
                   Stored(13, ColourField("statusAddrColour", &S::statusAddrColour))}),
            Edits(ColourRow({"状态数值", "STATUS DATA"}, kStatusDataColour, nullptr),
                  {Stored(14, ColourField("statusDataColour", &S::statusDataColour))}),
            GroupRow({"显示", "Display"}),
            Edits(DisplayFormatRow({kHex, kDecimal, kAscii}, nullptr),
                  {Stored(10, ChoiceField("displayFormat", &S::displayFormat, {"hex", "decimal", "ascii"}))}),
            Edits(ColourRow(SameText("TAG"), kTagColour, nullptr),
                  {Stored(15, ColourField("tagColour", &S::tagColour))}),
            Edits(ColourRow(SameText("SLOT"), kSlotColour, nullptr),
                  {Stored(16, ColourField("slotColour", &S::slotColour))}),
            Edits(CsvRow({"保存", "Save"}, {kSaveCsv, kCsvPath, kBrowse}, {}),
                  {Stored(21, BoolField("saveCsv", &S::saveCsv).Since(2)),
                   Stored(22, TextField("csvPath", &S::csvPath).Since(2))}),
        },
        // A value trigger's fields, which the plug-in keeps but has no page for.
        {
            Stored(17, IntField("triggerKind", &S::triggerKind, INT_MIN, INT_MAX)),
            Stored(18, IntField("triggerValue", &S::triggerValue, INT_MIN, INT_MAX)),
            Stored(19, IntField("triggerMask", &S::triggerMask, INT_MIN, INT_MAX)),
            Stored(20, TextField("triggerText", &S::triggerText)),
        },
        SetupForm{
            {"AC97设置", "AC97Setup"},
            {},
            {
                {SameText("CLK"), "clockBus", 1},
                {SameText("SYNC"), "syncBus", 1},
                {SameText("SDATA_OUT"), "outBus", 1, "useOut"},
                {SameText("SDATA_IN"), "inBus", 1, "useIn"},
            },
            [](const void* record, int language, CString* why) {
                const auto* s = static_cast<const CAc97Settings*>(record);
                // One data line is enough. With neither in use there would be no row to show, so
                // OK is refused with the reason put in *why.
                if (s->useOut || s->useIn) return TRUE;
                *why = language == kPlugLanguageChinese ? "请至少使用SDATA_OUT或SDATA_IN中的一条数据线。"
                                                        : "Use at least one data line, SDATA_OUT or SDATA_IN.";
                return FALSE;
            },
            nullptr,
            {{kHex, {kit_tips::kDisplayFormat, ""}},
             {kDecimal, {kit_tips::kDisplayFormat, ""}},
             {kAscii, {kit_tips::kDisplayFormat, ""}}},
        });
    return declared;
}

// ApplySettings runs in the body, once the base is constructed, so the default settings are
// applied before the first analysis.
CAc97Plug::CAc97Plug() : CKitPlug(kAc97Descriptor) { ApplySettings(); }

const std::vector<ItemStyle>& CAc97Decoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles = [] {
        std::vector<ItemStyle> s{
            {kAc97Tag, ItemShape::NameValue, SameText("TAG"), nullptr, 0, "tagColour"},
            {kAc97CommandAddress, ItemShape::NameValue, SameText("CMDAddr"), nullptr, 0, "cmdAddrColour"},
            {kAc97CommandData, ItemShape::NameValue, SameText("CMDData"), nullptr, 0, "cmdDataColour"},
            {kAc97StatusAddress, ItemShape::NameValue, SameText("StatusAddr"), nullptr, 0, "statusAddrColour"},
            {kAc97StatusData, ItemShape::NameValue, SameText("StatusData"), nullptr, 0, "statusDataColour"},
        };
        static const char* const kSlotNames[] = {"Slot3", "Slot4", "Slot5",  "Slot6",  "Slot7",
                                                 "Slot8", "Slot9", "Slot10", "Slot11", "Slot12"};
        // Slots 3 to 12 share slotColour. The loop relies on consecutive item types: k = 0 pairs
        // kAc97Slot3 with "Slot3", and k = 9 pairs kAc97Slot3 + 9 with "Slot12".
        for (int k = 0; k < 10; ++k)
            s.push_back({kAc97Slot3 + k, ItemShape::NameValue, SameText(kSlotNames[k]), nullptr, 0, "slotColour"});
        return s;
    }();
    return styles;
}

CString CAc97Plug::CsvText() const
{
    const ItemTable table = Items();
    CString text = "Time,Tag,Addr,Data,Slot\r\n";
    auto row = [&](const CString& name, const ResultTimeline& items) {
        // The name gets a line of its own, and both rows' names are written even when a data line
        // is not in use.
        text += name + "\r\n";
        for (const ResultItem& item : items) {
            const CString value = FormatItemValueAs(item.value, 0, table.format).Trim();
            switch (item.type) {
            // This continue acts on the loop over the items, so an idle item also skips the line
            // end below and leaves no blank line.
            case kIdleItemType: continue;
            case kAc97Tag: {
                CString time;
                // The position becomes a double before the division, so fractions are kept
                // whatever the type of the sample rate.
                FormatTime(static_cast<double>(item.start) / Context().sampleRate, &time);
                text += time + "," + value;
                break;
            }
            case kAc97CommandAddress:
            // The leading commas skip the columns before the item's own. Address 0xA6, data 0x1234
            // and 0x30000 in slot 3 give the lines ",,0xA6", ",,,0x1234" and ",,,,0x30000". The
            // time stands on the TAG line alone, so the lines below it belong to that frame.
            case kAc97StatusAddress: text += ",," + value; break;
            case kAc97CommandData:
            case kAc97StatusData: text += ",,," + value; break;
            default: text += ",,,," + value; break;
            }
            text += "\r\n";
        }
    };
    row(m_settings.outName, m_decoder.outFrames);
    row(m_settings.inName, m_decoder.inFrames);
    return text;
}

CString CAc97Plug::ExportPath(const CString& path) { return WithCsvExtension(path); }

VYN_PLUG_ENTRY(CAc97Plug)
