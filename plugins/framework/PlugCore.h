#pragma once
// CPlugCore: the plug-in base's slots that do not depend on the plug-in's own types: Analyze's
// check-decode-rows sequence, the two-call trigger protocol of GetTrigger, the language, what its
// rows draw on (CDrawTarget), and the six operations each plug-in supplies. CPlugBase (PlugBase.h) binds the settings record and the
// two dialogs on top of it.
#include "ILogicPlug.h"
#include "framework/DecodeContext.h"
#include "framework/ItemDrawing.h"
#include "framework/PlugRefusals.h"
#include "framework/SampleRate.h"
#include "platform/core/CString.h"

class CPlugCore : public ILogicPlug, public CDrawTarget, public CPlugRefusals {
public:
    BOOL Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source) override;
    int GetTrigger(char* buffer) override;
    int SetLanguage(int codePage) override;

    int Language() const { return m_language; }
    bool IsChinese() const { return m_language == kPlugLanguageChinese; }
    float SampleRate() const { return m_sampleRate; }
    // The capture of the last Analyze, for the decoder and its readers.
    const DecodeContext& Context() const { return m_context; }
    // The rows the last Analyze returned (0 when it refused).
    int AnalyzedRowCount() const { return m_analyzedRows; }

    // The plug-in's own operations.
    virtual BOOL ApplySettings() = 0;  // settings into the decoder's members, buses loaded
    virtual BOOL CheckBuses() = 0;     // the chosen buses exist and fit the decoder
    virtual BOOL Decode() = 0;         // the whole capture into the result timelines
    virtual BOOL GetRows(PlugRowList* rows) = 0;
    // Whether the decoder turns times into sample counts: Analyze then refuses a capture without
    // a rate before the decoder runs.
    virtual PlugTiming Timing() const { return PlugTiming::kAnyRate; }
    // The trigger text; 0 (no text) by default. A builder that cannot build says why with
    // RefuseTrigger, in the plug-in's language.
    virtual BOOL BuildTriggerProgram(CString* text);
    // The trigger records into the host's table (kPlugMaxTriggerSteps records); 0 by default.
    virtual int BuildTriggerRecords(BYTE* table);

protected:
    // The program text into the host's text buffer; 1 when it is long enough to count as a trigger.
    static int AnswerTextRequest(char* buffer, const CString& text);
    // The trigger page's controls into the settings record; the page's reason when it refused a
    // value, else empty (a page may decline to store a choice without refusing one).
    virtual CString SaveTriggerSettings() = 0;
    // The page's controls saved; FALSE, with its reason as the refusal, when it refused a value.
    BOOL SaveTriggerPage();
    virtual void SetTriggerDialogLanguage(int codePage) = 0;

    float m_sampleRate = 0;
    DecodeContext m_context;
    int m_analyzedRows = 0;
    // The host reads a new plug-in's name before it sets a language; the host's own language
    // (936) is the one it saves settings under first.
    int m_language = kPlugLanguageChinese;
};
