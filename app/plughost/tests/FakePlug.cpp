// A protocol plug-in for the host's tests, built into several .plu libraries that differ by their
// compile definitions: identifier, name, trigger behaviour and settings versions. It decodes
// nothing: its output rows are part of its settings record, so a test chooses them by loading
// settings, exactly as a document or the settings file would.
//
// With FAKE_PLUG_MODELESS it behaves as a plug-in of the older framework: ShowSetup only shows its
// settings and reports nothing confirmed; the user's later OK (FakePlugConfirmSettings, what the
// test does in its place) reaches the host through the confirmed-settings notice.
//
// Settings record: int version; int value; int row count; the rows' display positions (ints);
// from version 2 on also a string, the prefix of the row names.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ILogicPlug.h"
#include "TriggerStep.h"
#include "platform/core/CArchive.h"
#include "platform/core/Export.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

#ifndef FAKE_PLUG_ID
#error "FAKE_PLUG_ID names the plug-in"
#endif
#ifndef FAKE_PLUG_MODELESS
#define FAKE_PLUG_MODELESS 0
#endif

namespace {

// Trigger behaviours (FAKE_PLUG_TRIGGER).
constexpr int kNoTrigger = 0;          // ShowTrigger gives no page
constexpr int kRecordsAndText = 1;     // two records and a text
constexpr int kTextOnly = 2;           // no records, a text
constexpr int kOneWithoutRecords = 3;  // the records call answers 1 but writes nothing
constexpr int kPageAfterSetup = 4;     // a page only once ShowSetup was confirmed; records and text

constexpr char kTriggerText[] = "step0:if(true){goto trigger;}";

class FakePlug final : public ILogicPlug {
public:
    BOOL ShowSetup(const PlugCaptureInfo* info) override
    {
        m_info = info;
        if (FAKE_PLUG_MODELESS) return FALSE;  // shown; the user answers later
        ConfirmSettings();
        return TRUE;
    }

    void ConfirmSettings()
    {
        m_confirmed = true;
        ++m_value;
        if (m_notice) m_notice(m_noticeContext);
    }

    void SetConfirmedNotice(void (*notice)(void*), void* context)
    {
        m_notice = notice;
        m_noticeContext = context;
    }

    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource*) override
    {
        m_info = info;
        rows->Count = 0;
        for (int position : m_rows) {
            if (rows->Count == kPlugMaxRows) break;
            PlugRow& row = rows->Rows[rows->Count];
            row.Position = position;
            std::snprintf(row.Name, sizeof row.Name, "%s%d", m_prefix.GetString(), rows->Count);
            ++rows->Count;
        }
        return rows->Count > 0;
    }

    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }

    // Fills the row and answers with something the test can check came through: the width plus
    // a thousand times the row index.
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG, LONGLONG) override
    {
        if (dc) dc->FillSolidRect(0, top, width, height, 0x00FF00);
        return width + 1000 * row;
    }

    BOOL Serialize(CArchive* ar) override
    {
        if (ar->IsStoring()) {
            *ar << FAKE_PLUG_SETTINGS_VERSION << m_value << static_cast<int>(m_rows.size());
            for (int position : m_rows)
                *ar << position;
            if (FAKE_PLUG_SETTINGS_VERSION >= 2) *ar << m_prefix;
            return TRUE;
        }
        int version = 0, count = 0;
        *ar >> version;
        if (version < FAKE_PLUG_OLDEST_VERSION || version > FAKE_PLUG_SETTINGS_VERSION) return FALSE;
        *ar >> m_value >> count;
        if (count < 0 || count > kPlugMaxRows) return FALSE;
        m_rows.assign(static_cast<size_t>(count), 0);
        for (int& position : m_rows)
            *ar >> position;
        if (version >= 2) *ar >> m_prefix;
        return TRUE;
    }

    CWnd* ShowTrigger(const PlugCaptureInfo* info, CWnd* parent) override
    {
        m_info = info;
        if (FAKE_PLUG_TRIGGER == kNoTrigger) return nullptr;
        if (FAKE_PLUG_TRIGGER == kPageAfterSetup && !m_confirmed) return nullptr;
        if (!m_page.GetSafeHwnd() &&
            !m_page.Create("Static", "trigger", WS_CHILD, CRect(0, 0, 200, 100), parent, kPlugTriggerDialog))
            return nullptr;
        return &m_page;
    }

    int GetTrigger(char* buffer) override
    {
        if (!buffer) return 0;
        if (static_cast<unsigned char>(buffer[0]) == kPlugTriggerTextRequest) {
            if (FAKE_PLUG_TRIGGER == kNoTrigger) return 0;
            std::memcpy(buffer, kTriggerText, sizeof kTriggerText);
            return 1;
        }
        if (FAKE_PLUG_TRIGGER == kOneWithoutRecords) return 1;
        if (FAKE_PLUG_TRIGGER != kRecordsAndText && FAKE_PLUG_TRIGGER != kPageAfterSetup) return 0;
        auto* steps = reinterpret_cast<TriggerStep*>(buffer);
        for (int i = 0; i < 2; ++i) {
            steps[i] = TriggerStep{};
            steps[i].Mask.Words[0] = 1u << i;
            steps[i].Value.Words[0] = 1u << i;
        }
        return 2;
    }

    int SetLanguage(int codePage) override
    {
        m_language = codePage;
        return 1;
    }

    int GetName(char* text) override
    {
        return Copy(text, m_language == kPlugLanguageChinese ? FAKE_PLUG_NAME_ZH : FAKE_PLUG_NAME);
    }
    int GetDescription(char* text) override { return Copy(text, "A plug-in for the host's tests"); }
    int GetVersion(char* text) override { return Copy(text, FAKE_PLUG_VERSION_TEXT); }
    int GetId(char* text) override { return Copy(text, FAKE_PLUG_ID); }

private:
    static int Copy(char* text, const char* value)
    {
        std::snprintf(text, kPlugTextSize, "%s", value);
        return 1;
    }

    const PlugCaptureInfo* m_info = nullptr;
    int m_language = 0;  // none given yet: the English name
    bool m_confirmed = false;
    void (*m_notice)(void*) = nullptr;
    void* m_noticeContext = nullptr;
    int m_value = 0;
    std::vector<int> m_rows;
    CString m_prefix = FAKE_PLUG_ID;
    CWnd m_page;
};

}  // namespace

ILogicPlug* CreatePlug() { return new FakePlug; }

#if FAKE_PLUG_MODELESS
VYN_EXPORT void VynPlugSetConfirmedNotice(ILogicPlug* plug, void (*notice)(void*), void* context)
{
    static_cast<FakePlug*>(plug)->SetConfirmedNotice(notice, context);
}

VYN_EXPORT void FakePlugConfirmSettings(ILogicPlug* plug) { static_cast<FakePlug*>(plug)->ConfirmSettings(); }
#endif
