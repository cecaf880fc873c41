#include "PlugRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PlugHost.h"
#include "PlugRow.h"
#include "platform/core/Trace.h"

void InsertPlugRows(CPlugHost& host, const PlugCaptureInfo& info, ISampleSource& source, IWavePane& pane)
{
    pane.RemovePlugRows();
    std::vector<int> placed;
    for (int e = 0; e < host.GetCount(); ++e) {
        ILogicPlug* plug = host.GetEntry(e).Plug();
        PlugRowList rows{};
        plug->Analyze(&info, &rows, &source);  // a plug-in that fails simply has no rows
        const int count = std::clamp(rows.Count, 0, kPlugMaxRows);
        for (int i = 0; i < count; ++i) {
            const PlugRow& row = rows.Rows[i];
            const CString name(row.Name, static_cast<int>(strnlen(row.Name, sizeof row.Name)));
            const auto before = std::count_if(placed.begin(), placed.end(), [&](int p) { return p <= row.Position; });
            const int position = row.Position + static_cast<int>(before);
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
