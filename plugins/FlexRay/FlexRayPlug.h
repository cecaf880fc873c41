#pragma once
// CFlexRayPlug: the FlexRay plug-in ("FlexRay.plu"). It implements the host's interface itself,
// without the framework's plug-in base: its own record (beginning with the text "1.0"), its
// settings dialog, the decoder, the two rows after the host's last bus, its own row drawing, and a
// fixed trigger program (a falling edge of TxEN). The tool exports are served as well.
#include <map>

#include "FlexRayDecoder.h"
#include "FlexRayPainter.h"
#include "framework/KitPlug.h"

class CFlexRayPlug : public ILogicPlug, public IPlugToolAccess, public CDrawTarget {
public:
    CFlexRayPlug();
    // The settings dialog's templates, once per library.
    static void RegisterResources(HINSTANCE module);

    BOOL ShowSetup(const PlugCaptureInfo* info) override;
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) override;
    int GetItemText(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override { return 1; }
    int Draw(CDC* dc, int width, int height, int top, int row, LONGLONG first, LONGLONG last) override;
    BOOL Serialize(CArchive* ar) override;
    CWnd* ShowTrigger(const PlugCaptureInfo*, CWnd*) override { return nullptr; }
    int GetTrigger(char* buffer) override;
    int SetLanguage(int codePage) override;
    int GetName(char* text) override;
    int GetDescription(char* text) override;
    int GetVersion(char* text) override;
    int GetId(char* text) override;

    CString ListSettings() override;
    BOOL SetSetting(const char* field, const char* value, CString* why) override;
    LONGLONG ListItems(PlugItemSink sink, void* context) override;

    const CFlexRaySettings& GetSettings() const { return m_settings; }
    const CFlexRayDecoder& Decoder() const { return m_decoder; }
    // Why the last Analyze decoded nothing (empty when it decoded).
    const CString& Refusal() const { return m_refusal; }
    // The trigger program for the TxEN bus of the last capture seen; empty when that bus is
    // unknown or has no channel among 0 to 31.
    CString TriggerProgram() const;

private:
    void KeepTxenMask(const PlugCaptureInfo* info);
    const ResultTimeline* RowTimeline(int row) const;

    CString m_version = kFlexRayRecordVersion;
    CFlexRaySettings m_settings;
    CFlexRayDecoder m_decoder;
    CFlexRayPainter m_painter{&m_settings};
    std::map<int, const ResultTimeline*> m_rows;  // by row key: the decoder's timelines
    int m_language = kPlugLanguageChinese;
    CString m_refusal;
    DWORD m_txenWord = 0;  // the TxEN bus's channels 0 to 31, 0 while unknown
};
