#pragma once
// CIICPlug: what the SMBus and PMBus plug-ins share on the plug-in kit: the two-wire core as the
// decoder, the main row and one row per classification, drawing, the item listing for tools, the
// numbered CSV files of each analysis and the I2C trigger. A plug-in adds its frame check, its
// labels' looks and its CSV layout.
#include <vector>

#include "IICDraw.h"
#include "IICSettings.h"
#include "IICTransaction.h"
#include "IICTrigger.h"
#include "framework/KitPlug.h"
#include "framework/PlugRows.h"
#include "platform/core/Trace.h"
#include "platform/ui/Services.h"

inline constexpr int kIicLastFileCounter = 65535;

// The export's files: base_N.csv for the main row, base_N_<row name>.csv for each classification
// row; the counter moves on at every analysis and wraps after 65535.
CString NextIicExportBase(IICCommonSettings& settings);

// The kit's decoder: the two-wire core on the record's buses, publishing the frames that pass the
// plug-in's check.
template <class Settings>
struct CIICDecoder : CIICBusCore {
    IICFrameCheck check = PublishFrameAsRead;

    void ApplySettings(const Settings& settings) { SetBuses(settings.sclBus, settings.sdaBus); }
    BOOL Decode(const Settings& settings, const DecodeContext& context)
    {
        return CIICBusCore::Decode(context, settings.DecodeOptions(), check);
    }
    const ResultTimeline& OutputTimeline(int) const { return Main(); }
};

template <class Settings, class SetupDlg>
class CIICPlug : public CKitPlug<Settings, CIICDecoder<Settings>, KitTrigger<CIICTriggerDlg<Settings>>, SetupDlg> {
    using Base = CKitPlug<Settings, CIICDecoder<Settings>, KitTrigger<CIICTriggerDlg<Settings>>, SetupDlg>;

public:
    explicit CIICPlug(const PlugDescriptor& descriptor) : Base(descriptor), m_id(descriptor.id)
    {
        this->m_decoder.check = [this](const ResultTimeline& frame, std::vector<ResultItem>& published) {
            return CheckFrame(frame, published);
        };
    }

    // The main row, then each classification row that holds a frame; the CSV files when asked.
    BOOL GetRows(PlugRowList* rows) override
    {
        Settings& s = this->m_settings;
        // Every analysis takes the next number, whether it saves or not.
        const CString base = NextIicExportBase(s);
        rows->Count = 0;
        AddRow(rows, s.rowName);
        Export(this->m_decoder.Main(), base + ".csv");
        const IICDecodeOptions options = s.DecodeOptions();
        for (const IICClassRow& row : this->m_decoder.ClassRows()) {
            if (row.timeline.Size() <= 3) continue;
            const CString name = IicClassRowName(row, options);
            AddRow(rows, name);
            Export(row.timeline, base + "_" + name + ".csv");
        }
        return TRUE;
    }

    int DrawRow(const DrawArea& area, int row) override
    {
        const DrawContext view = this->MakeDrawContext(area, this->m_settings.displayFormat);
        const ResultTimeline* timeline = IicRowTimeline(this->m_decoder, row);
        if (timeline == nullptr || timeline->IsEmpty()) return 0;
        return DrawIicTimeline(view, *timeline, m_looks, Band());
    }

    LONGLONG ListItems(PlugItemSink sink, void* context) override
    {
        return ListIicItems(this->m_decoder, m_looks, this->m_settings.displayFormat, sink, context);
    }

    BOOL BuildTriggerProgram(CString* text) override
    {
        IICTriggerMasks masks;
        CString why;
        const int language = this->m_language;
        if (!ResolveIicTriggerMasks(this->m_decoder.scl, this->m_decoder.sda, &masks, &why, language) ||
            !BuildIicTriggerProgram(this->m_settings.TriggerSetup(), masks, text, &why, language)) {
            this->RefuseTrigger(m_id, why);
            return FALSE;
        }
        return TRUE;
    }
    int BuildTriggerRecords(BYTE* table) override
    {
        IICTriggerMasks masks;
        CString why;
        int count = 0;
        const int language = this->m_language;
        if (ResolveIicTriggerMasks(this->m_decoder.scl, this->m_decoder.sda, &masks, &why, language))
            count = BuildIicTriggerRecords(this->m_settings.TriggerSetup(), masks, table, &why, language);
        if (count == 0) this->RefuseTrigger(m_id, why);
        return count;
    }

    const CIICBusCore& Core() const { return this->m_decoder; }
    // The CSV text of one row's timeline in the plug-in's layout.
    virtual CString TimelineCsv(const ResultTimeline& timeline) const = 0;

protected:
    virtual bool CheckFrame(const ResultTimeline& frame, std::vector<ResultItem>& published) = 0;
    // The band drawn under each frame, or none.
    virtual CDrawItem* Band() { return nullptr; }

    // The looks of the core's items, drawn in the record's colours.
    void AddCoreLooks()
    {
        Settings& s = this->m_settings;
        m_looks.AddName(kIicStart, "START", &s.startColour);
        m_looks.AddField(kIicAddress, "ADDRESS", &s.addressColour, 8);
        m_looks.AddReadWrite(&s.rwColour);
        m_looks.AddField(kIicData, "DATA", &s.dataColour, 8);
        m_looks.AddAck(&s.ackColour);
        m_looks.AddName(kIicStop, "STOP", &s.stopColour);
    }

    CIICItemLooks m_looks;

private:
    void AddRow(PlugRowList* rows, const CString& name) const
    {
        if (rows->Count >= kPlugMaxRows) return;
        PlugRow& row = rows->Rows[rows->Count++];
        row.Position = this->m_settings.rowPosition;
        CopyText(row.Name, sizeof row.Name, name);
    }

    // The files of an analysis need at least one whole frame (five items with the fillers).
    void Export(const ResultTimeline& timeline, const CString& path)
    {
        if (!this->m_settings.saveCsv || timeline.Size() < 5) return;
        CString why;
        if (WriteExportFile(path, TimelineCsv(timeline), &why)) return;
        VYN_TRACE(m_id, "CSV file %s", why.GetString());
        AfxMessageBox("文件保存位置不正确", MB_OK | MB_ICONWARNING);
    }

    const char* m_id;
};
