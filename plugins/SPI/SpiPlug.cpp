#include "SpiPlug.h"

#include "SerialWords.h"
#include "SpiResources.h"
#include "SpiTrigger.h"
#include "framework/PlugRows.h"
#include "framework/TimeText.h"
#include "platform/core/CFile.h"
#include "platform/core/Trace.h"

namespace {
constexpr LONGLONG kMinDrawnSamples = 10;  // narrower ranges draw nothing
constexpr int kShortItemDivisor = 6;       // items below a sixth of a pixel's samples are skipped over

// The dialogs are registered once, when the library is loaded.
const bool g_registered = [] {
    RegisterSpiResources(AfxGetInstanceHandle());
    return true;
}();
}  // namespace

CSpiPlug::CSpiPlug()
{
    (void)g_registered;
    ApplySettings();
}

int CSpiPlug::GetName(char* text)
{
    CopyText(text, kPlugTextSize, IsChinese() ? "SPI总线分析" : "SPI Bus Analysis");
    return 1;
}

int CSpiPlug::GetDescription(char* text)
{
    CopyText(text, kPlugTextSize,
             IsChinese() ? "基于SPI总线协议，对逻辑分析仪采集回来的数据根据SPI串行协议对数据进行分析解码。"
                         : "The SPI Bus analysis plug-in can decode the acquired data based on SPI Bus "
                           "protocol.It supports four transmission modes of SPI Bus and the variant length SPI "
                           "data frame;also allows user to decode the MISO and MOSI signal together or separately.");
    return 1;
}

int CSpiPlug::GetVersion(char* text)
{
    CopyText(text, kPlugTextSize, "4.14");
    return 1;
}

int CSpiPlug::GetId(char* text)
{
    CopyText(text, kPlugTextSize, "SPI");
    return 1;
}

BOOL CSpiPlug::ApplySettings()
{
    m_decoder.ApplySettings(m_settings);
    return TRUE;
}

BOOL CSpiPlug::CheckBuses() { return m_decoder.CheckBuses(m_settings); }

BOOL CSpiPlug::Decode() { return m_decoder.Decode(m_settings); }

BOOL CSpiPlug::GetRows(PlugRowList* rows)
{
    AddUsedRows(rows, {m_settings.mosiUsed != 0, m_settings.mosiPosition, m_settings.mosiName},
                {m_settings.misoUsed != 0, m_settings.misoPosition, m_settings.misoName});
    if (m_settings.saveCsv) ExportCsv();
    return TRUE;
}

BOOL CSpiPlug::BuildTriggerProgram(CString* text)
{
    return BuildSpiCommand(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi, m_decoder.miso, text);
}

int CSpiPlug::BuildTriggerRecords(BYTE* table)
{
    return BuildSpiTriggerRecords(m_settings, m_decoder.clock, m_decoder.chipSelect, m_decoder.mosi, m_decoder.miso,
                                  table);
}

int CSpiPlug::Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last)
{
    if (last - first < kMinDrawnSamples) return 0;
    SetDrawContext(dc, width, height, top, first, last, m_settings.displayFormat);
    if (row == 0 && m_settings.mosiUsed)
        DrawTimeline(m_decoder.mosiWords, static_cast<COLORREF>(m_settings.mosiColour));
    else
        DrawTimeline(m_decoder.misoWords, static_cast<COLORREF>(m_settings.misoColour));
    return 1;
}

void CSpiPlug::DrawTimeline(const ResultTimeline& words, COLORREF colour)
{
    if (words.IsEmpty()) return;
    const DrawContext& context = CurrentDrawContext();
    const size_t from = words.FindAt(context.first);
    size_t to = words.FindAt(context.last);
    if (to < words.Size()) ++to;
    const LONGLONG perPixel = (context.last - context.first) / std::max(context.width, 1);
    auto drawItem = [&](const ResultItem& item) {
        if (item.type == kIdleItemType)
            m_idle.Draw(item.start, item.end, 0, 0);
        else
            DrawValueItem(item.start, item.end, colour, item.value, m_settings.frameLength);
    };
    for (size_t i = from; i < to;) {
        const ResultItem& item = words[i];
        drawItem(item);
        if (item.end - item.start < perPixel / kShortItemDivisor) {
            // Many words share this pixel: redraw the one before and jump a pixel ahead.
            if (i > 0) drawItem(words[i - 1]);
            i = words.FindAt(item.start + perPixel) + 1;
        } else {
            ++i;
        }
    }
}

CString CSpiPlug::CsvText() const
{
    const ResultTimeline& mosi = m_decoder.mosiWords;
    const ResultTimeline& miso = m_decoder.misoWords;
    const bool useMosi = m_settings.mosiUsed != 0, useMiso = m_settings.misoUsed != 0;
    CString text = "Time,";
    if (useMosi) text += m_settings.mosiName + ",";
    if (useMiso) text += m_settings.misoName;
    const double rate = SampleRate();
    auto timeOf = [rate](const ResultItem& item) {
        CString time;
        FormatTime(static_cast<double>(item.start) / rate, &time);  // empty at an external clock
        return time;
    };
    const size_t rows = std::max(useMosi ? mosi.Size() : 0, useMiso ? miso.Size() : 0);
    for (size_t i = 0; i < rows; ++i) {
        if (useMosi && i < mosi.Size() && mosi[i].type == kSpiWordItem)
            text += "\r\n" + timeOf(mosi[i]) + "," + FormatItemValue(mosi[i].value, m_settings.frameLength);
        if (useMiso && i < miso.Size() && miso[i].type == kSpiWordItem) {
            text += useMosi ? CString(",") : "\r\n" + timeOf(miso[i]) + ",";
            text += FormatItemValue(miso[i].value, m_settings.frameLength);
        }
    }
    return text;
}

void CSpiPlug::ExportCsv() const
{
    try {
        CFile file(m_settings.csvPath, CFile::modeCreate | CFile::modeWrite);
        const CString text = CsvText();
        file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
        file.Close();
    } catch (const CException& e) {
        VYN_TRACE("spi", "CSV file \"%s\" not written: %s", m_settings.csvPath.GetString(), e.what());
    }
}

VYN_EXPORT ILogicPlug* CreatePlug()
{
    CResourceScope scope(AfxGetInstanceHandle());
    return new CSpiPlug;
}
