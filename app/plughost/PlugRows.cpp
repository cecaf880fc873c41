#include "plughost/PlugRows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "document/VynTraceDoc.h"
#include "platform/core/Trace.h"
#include "plughost/PlugHost.h"
#include "plughost/PlugRow.h"

namespace {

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
    for (int e = 0; e < host.GetCount(); ++e) {
        ILogicPlug* plug = host.GetEntry(e).Plug();
        // What it says while decoding (its status notices) is in the program's language of now,
        // also for a document opened before any of its dialogs told it.
        plug->SetLanguage(ProgramPlugLanguage());
        PlugRowList rows{};
        plug->Analyze(&info, &rows, &source);  // a plug-in that fails simply has no rows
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
}

void InsertDocumentPlugRows(CVynTraceDoc& doc, CPlugHost& host)
{
    if (!doc.Display()) return;
    const PlugCaptureInfo& info =
        host.BuildCaptureInfo(doc.Buses(), doc.SampleSource(), doc.RunState().sampleRate.load());
    InsertPlugRows(host, info, doc.SampleSource(), *doc.Display());
}
