#include "plughost/PlugRows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <mutex>

#include "document/VynTraceDoc.h"
#include "platform/core/Trace.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/StatusNotice.h"
#include "plughost/PlugHost.h"
#include "plughost/PlugRow.h"

void RegisterPlugRowsStrings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
                                 {{IDS_PLUG_CANNOT_ANALYSE, "插件“%s”无法分析此采集：%s"},
                                  {IDS_PLUG_CHECK_SETTINGS, "请在插件管理器中检查它的设置和总线。"}});
    });
}

namespace {

CString PlugRowsString(UINT id)
{
    RegisterPlugRowsStrings();
    return LoadModuleString(id);
}

// The plug-in's refusal of the capture as the user reads it: its name and its reason.
CString RefusalLine(const CPlugEntry& entry)
{
    const CString why = entry.AnalysisRefusal();
    if (why.IsEmpty()) return why;
    CString line;
    line.Format(PlugRowsString(IDS_PLUG_CANNOT_ANALYSE), entry.GetName().GetString(), why.GetString());
    return line;
}

// The refusals of one pass: on the status bar while they last (a pass without them takes the line
// away), and in a box when they are not those the last pass told, so a capture after a capture
// does not ask the user to answer the same again.
void TellRefusals(CPlugHost& host, const std::vector<CString>& lines)
{
    CString status, box;
    for (const CString& line : lines) {
        status += (status.IsEmpty() ? "" : "  ") + line;
        box += line + "\n";
    }
    const bool news = status != host.toldRefusals;
    host.toldRefusals = status;
    // The box first: while it is open a document still being opened is not the frame's yet, and
    // the frame takes away a line that no document it serves has shown.
    if (news && !status.IsEmpty())
        AfxMessageBox(box + "\n" + PlugRowsString(IDS_PLUG_CHECK_SETTINGS), MB_OK | MB_ICONWARNING);
    if (!status.IsEmpty() || news) vyn::ui::ShowStatusNotice(status);
}

// A row's display position: its position in the document plus the rows placed at or before it.
// Positions come from documents, so the sum is kept within int; one past every row the display
// has is refused by it, as a position that far out always was.
int DisplayPosition(int documentPosition, long long placedBefore)
{
    return static_cast<int>(std::clamp<long long>(documentPosition + placedBefore, INT_MIN, INT_MAX));
}

}  // namespace

void InsertPlugRows(CPlugHost& host, const PlugCaptureInfo& info, ISampleSource& source, IWavePane& pane)
{
    pane.RemovePlugRows();
    std::vector<int> placed;
    std::vector<CString> refusals;
    for (int e = 0; e < host.GetCount(); ++e) {
        const CPlugEntry& entry = host.GetEntry(e);
        ILogicPlug* plug = entry.Plug();
        // What it says while decoding (its status notices) is in the program's language of now,
        // also for a document opened before any of its dialogs told it.
        plug->SetLanguage(ProgramPlugLanguage());
        PlugRowList rows{};
        // A plug-in that fails has no rows; one that refused the capture says why.
        if (!plug->Analyze(&info, &rows, &source))
            if (const CString line = RefusalLine(entry); !line.IsEmpty()) refusals.push_back(line);
        const int count = std::clamp(rows.Count, 0, kPlugMaxRows);
        for (int i = 0; i < count; ++i) {
            const PlugRow& row = rows.Rows[i];
            const CString name(row.Name, static_cast<int>(strnlen(row.Name, sizeof row.Name)));
            const auto before = std::count_if(placed.begin(), placed.end(), [&](int p) { return p <= row.Position; });
            const int position = DisplayPosition(row.Position, before);
            auto* waveRow = new CPlugRow(&pane, plug, name, i);
            if (pane.InsertRow(position, waveRow) < 0) {
                // The display refused the place: the row is not shown, its place still counts.
                VYN_TRACE("plug", "row \"%s\" refused at display position %d", name.GetString(), position);
                delete waveRow;
            }
            placed.push_back(position);
        }
    }
    TellRefusals(host, refusals);
}

void InsertDocumentPlugRows(CVynTraceDoc& doc, CPlugHost& host)
{
    if (!doc.Display()) return;
    const PlugCaptureInfo& info =
        host.BuildCaptureInfo(doc.Buses(), doc.SampleSource(), doc.RunState().sampleRate.load());
    InsertPlugRows(host, info, doc.SampleSource(), *doc.Display());
}
