/*
 * Runs an analysis as a fixed sequence of checks, decoding and row output, and answers trigger
 * requests from the settings the trigger page holds. Each stage of Analyze depends on the one
 * before and ends the run when it fails. The plug-in's virtual operations do the actual work.
 */
#include "framework/PlugCore.h"

#include <cstring>

#include "framework/PlugRows.h"
#include "platform/core/Trace.h"

BOOL CPlugCore::Analyze(const PlugCaptureInfo* info, PlugRowList* rows, ISampleSource* source)
{
    ClearAnalysisRefusal();
    if (rows == nullptr) return FALSE;
    // Both counts are zeroed before any check, so a refused run does not leave the previous run's
    // row count behind.
    rows->Count = 0;
    m_analyzedRows = 0;
    m_sampleRate = info ? info->SampleRate : 0.0f;
    m_context = DecodeContext::From(info, source);
    if (const CString why = SampleRateProblem(m_context.sampleRate, Timing(), m_language); !why.IsEmpty()) {
        RefuseAnalysis("plug", why);
        return FALSE;
    }
    if (!CheckBuses()) {
        // The plug-in's own reason, else the general one.
        if (AnalysisRefusal().IsEmpty())
            RefuseAnalysis("plug",
                           IsChinese() ? "所选的总线不适合本解码器。" : "the chosen buses do not fit the decoder");
        return FALSE;
    }
    if (!Decode()) {
        VYN_TRACE("plug", "analysis failed while decoding");
        return FALSE;
    }
    if (!GetRows(rows)) return FALSE;
    m_analyzedRows = rows->Count;
    return TRUE;
}

// Clears the old refusal first, so a reason found afterwards belongs to this save.
BOOL CPlugCore::SaveTriggerPage()
{
    ClearTriggerRefusal();
    const CString why = SaveTriggerSettings();
    if (why.IsEmpty()) return TRUE;
    RefuseTrigger("plug", why);
    return FALSE;
}

int CPlugCore::GetTrigger(char* buffer)
{
    // The page is saved even when buffer is null, so the settings record is still updated.
    if (!SaveTriggerPage() || buffer == nullptr) return 0;
    // The first byte is the request and must be read before the answer overwrites it.
    if (static_cast<unsigned char>(buffer[0]) != kPlugTriggerTextRequest)
        return BuildTriggerRecords(reinterpret_cast<BYTE*>(buffer));
    CString text;
    if (!BuildTriggerProgram(&text)) return 0;
    return AnswerTextRequest(buffer, text);
}

int CPlugCore::AnswerTextRequest(char* buffer, const CString& text)
{
    CopyText(buffer, kPlugTriggerTextBytes, text);
    // The text is copied whatever the result; only a length above the minimum answers 1.
    return text.GetLength() > kPlugMinTriggerTextLength ? 1 : 0;
}

int CPlugCore::SetLanguage(int codePage)
{
    m_language = codePage;
    SetTriggerDialogLanguage(codePage);
    return 1;
}

BOOL CPlugCore::BuildTriggerProgram(CString* text)
{
    text->Empty();
    return FALSE;
}

int CPlugCore::BuildTriggerRecords(BYTE*) { return 0; }
