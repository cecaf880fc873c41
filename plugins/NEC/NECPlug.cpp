#include "NECPlug.h"

#include <algorithm>

#include "framework/ItemDrawing.h"

namespace {

const PlugDescriptor kNecDescriptor{
    "NEC",
    "1.5",
    {"红外NEC编码分析", "Infrared NEC Code Analysis"},
    {"基于红外NEC编码分析，对逻辑分析仪采集回来的数据按照用户自定义NEC编码协议分析。\r\n"
     "支持单总线模式的按照信号占空比区分不同数据类型总线的分析。",
     "Analyze the data collected with logic analyzer for the user-defined NEC code protocol\r\n"},
    {10},  // views of fewer than 10 samples show no items
};

constexpr int kLevelInset = 4;  // the high and low lines, from the row's top and bottom

// The level the intermediate row drew last.
enum class Drawn { kNone, kLow, kHigh, kMiddle };

Drawn LevelOf(const ResultItem& item)
{
    if (item.type == kIdleItemType) return Drawn::kMiddle;
    return item.value == 1 ? Drawn::kHigh : Drawn::kLow;
}

void Line(const DrawContext& view, int x0, int y0, int x1, int y1, const ResultItem& item)
{
    const POINT points[] = {{x0, y0}, {x1, y1}};
    view.surface->Polyline(points, 2, kIdleLineColour, {item.start, item.end, {}});
}

}  // namespace

CNECPlug::CNECPlug() : CKitPlug(kNecDescriptor) { ApplySettings(); }

void CNECPlug::RegisterResources(HINSTANCE module)
{
    CNECSetupDlg::RegisterTemplates(module);
    RegisterEmptyTriggerTemplates(module);
}

BOOL CNECPlug::Decode()
{
    // Carrier texts that are no frequency count as none, and the record says so.
    double carrier = 0;
    if (!ParseFrequencyText(m_settings.Carrier1Text, &carrier)) m_settings.Carrier1Text = "0";
    if (!ParseFrequencyText(m_settings.Carrier0Text, &carrier)) m_settings.Carrier0Text = "0";
    CString why;
    if (!m_settings.CheckValues(kPlugLanguageEnglish, &why)) {  // a tool may set any text
        VYN_TRACE("NEC", "analysis refused: %s", why.GetString());
        return FALSE;
    }
    if (!m_decoder.Decode(m_settings, Context())) return FALSE;
    m_symbolStyles = {{kNecItem, ItemShape::Names, {}, nullptr, 8, nullptr, &m_decoder.typeNames}};
    return TRUE;
}

BOOL CNECPlug::SetSetting(const char* field, const char* value, CString* why)
{
    const CNECSettings before = m_settings;
    if (!CKitPlug::SetSetting(field, value, why)) return FALSE;
    const CString name = field;
    if ((name == "TypeTableText" || name == "SampleRate") && !m_settings.ReloadTypes(why)) {
        m_settings = before;
        ApplySettings();
        return FALSE;
    }
    return TRUE;
}

std::vector<KitOutput> CNECPlug::Outputs() const
{
    // The final row first, then the intermediate row; each counts only while it is on.
    KitOutput symbols{m_settings.ShowFinal != 0, m_settings.FinalRowPosition, m_settings.FinalRowName, kNecGreen,
                      &m_decoder.symbols};
    KitOutput levels{m_settings.ShowIntermediate != 0, m_settings.InterRowPosition, m_settings.InterRowName, kNecGreen,
                     &m_decoder.levels};
    return {symbols, levels};
}

const std::vector<ItemStyle>& CNECDecoder::ItemStyles()
{
    static const std::vector<ItemStyle> styles{{kNecItem, ItemShape::Bit}};
    return styles;
}

const std::vector<ItemStyle>& CNECPlug::RowItemStyles(const KitOutput& output) const
{
    return output.timeline == &m_decoder.symbols ? m_symbolStyles : ItemStyles();
}

int CNECPlug::DrawRow(const DrawArea& area, int row)
{
    const std::vector<KitOutput> outputs = Outputs();
    const KitOutput* output = OutputForRow(outputs, row);
    if (output == nullptr) return 0;
    const DrawContext view = MakeDrawContext(area, 0);
    if (output->timeline == &m_decoder.symbols)
        DrawSymbols(view);
    else
        DrawLevels(view);
    return 1;
}

void CNECPlug::DrawSymbols(const DrawContext& view)
{
    const ResultTimeline& symbols = m_decoder.symbols;
    const LONGLONG first = view.first, last = view.last;
    const LONGLONG perPixel = view.SamplesPerPixel();
    for (size_t i = symbols.FindAt(first); i < symbols.Size() && symbols[i].start <= last; ++i) {
        const ResultItem& item = symbols[i];
        // A symbol keeps the name and colour its type had when it was matched.
        if (item.type == kNecItem && static_cast<size_t>(item.value) < m_decoder.types.size()) {
            const NECPulseType& type = m_decoder.types[static_cast<size_t>(item.value)];
            DrawTextItem(view, item.start, item.end, type.Name, type.Color);
        } else {
            DrawIdleLine(view, std::max(item.start, first), std::min(item.end, last));
        }
        // Many symbols within one pixel: one is drawn and the walk jumps a pixel ahead.
        if (item.end - item.start < perPixel) {
            const size_t next = symbols.FindAt(item.start + perPixel);
            if (next > i) i = next - 1;
        }
    }
}

void CNECPlug::DrawLevels(const DrawContext& view)
{
    const ResultTimeline& levels = m_decoder.levels;
    const LONGLONG first = view.first, last = view.last;
    const int high = view.top + kLevelInset, low = view.bottom - kLevelInset, middle = view.Mid();
    size_t i = levels.FindAt(first);
    // The first edge drawn comes from the level before the visible range.
    Drawn drawn = i > 0 ? LevelOf(levels[i - 1]) : Drawn::kNone;
    int lastEdge = -1;
    for (; i < levels.Size() && levels[i].start <= last; ++i) {
        const ResultItem& item = levels[i];
        const Drawn now = LevelOf(item);
        int x0 = 0, x1 = 0;
        TimeToPixel(view, std::max(item.start, first), std::min(item.end, last), &x0, &x1);
        // An edge at the item's start (when it is in view), from the last level to this one; one a
        // pixel at most.
        if (drawn != now && drawn != Drawn::kNone && item.start >= first && x0 != lastEdge) {
            const int from = drawn == Drawn::kHigh ? high : drawn == Drawn::kLow ? low : middle;
            const int to = now == Drawn::kHigh ? high : now == Drawn::kLow ? low : middle;
            Line(view, x0, from, x0, to, item);
            lastEdge = x0;
        }
        const int y = now == Drawn::kHigh ? high : now == Drawn::kLow ? low : middle;
        if (x1 > x0) Line(view, x0, y, x1, y, item);
        drawn = now;
    }
}

VYN_PLUG_ENTRY(CNECPlug)
