#include "triggeredit/TriggerConfirm.h"

#include <algorithm>
#include <memory>

#include "ILogicPlug.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Trace.h"
#include "trigger/SimpleTriggerCompiler.h"
#include "triggeredit/StateMachineProgram.h"
#include "triggeredit/TriggerEditStrings.h"

namespace {

static_assert(kPlugTriggerTableBytes == kTriggerTableBytes && kPlugTriggerTextBytes == kTriggerTextSize);
constexpr int kRefusalBytes = 1024;  // a plug-in's reason, cut to fit

// The reason the plug-in gives for what its last trigger request did not build, or nothing.
CString PlugInReason(const TriggerPlugIn& plugIn)
{
    char reason[kRefusalBytes] = {};
    if (plugIn.refusal == nullptr || plugIn.refusal(plugIn.plug, reason, sizeof reason) == 0) reason[0] = '\0';
    reason[sizeof reason - 1] = '\0';
    return reason;
}

// The plug-in's two-call protocol: records into the zeroed table, then its text on request. The
// reason it gave for building no records, asked before the text request, which starts without one.
CString TakePlugInTrigger(const TriggerPlugIn& plugIn, TriggerProgram& out)
{
    ILogicPlug& plug = *plugIn.plug;
    int count = plug.GetTrigger(reinterpret_cast<char*>(out.table.data()));
    if (count < 0 || count > kTriggerTableSize) {
        // A count the table cannot hold is not a program the drivers may be given.
        VYN_TRACE("triggeredit", "plug-in trigger: GetTrigger gave %d records; none are taken", count);
        out.table.fill(TriggerStep{});
        count = 0;
    }
    out.count = count;
    if (count > 0) out.table[0].ProgramType = kTriggerPlugIn;
    const CString noRecordsReason = count == 0 ? PlugInReason(plugIn) : CString();
    out.text[0] = static_cast<char>(kPlugTriggerTextRequest);
    if (plug.GetTrigger(out.text.data()) == 0) out.text[0] = '\0';
    out.text.back() = '\0';
    return noRecordsReason;
}

// A plug-in that gave neither records nor text has built no trigger: a run would wait for ever.
// The refusal names the plug-in and gives its reason when it says one.
CString PlugInRefusal(const TriggerPlugIn& plugIn)
{
    const CString reason = PlugInReason(plugIn);
    CString error;
    if (!reason.IsEmpty())
        error.Format(TriggerEditString(IDS_PLUGIN_TRIGGER_REFUSED), plugIn.name.GetString(), reason.GetString());
    else
        error.Format(TriggerEditString(IDS_PLUGIN_TRIGGER_NOT_BUILT), plugIn.name.GetString());
    return error;
}

bool CompileSimple(const TriggerPageState& page, const CString& type, TriggerProgram& out, CString& error)
{
    CSimpleTriggerValues values = page.simple;
    values.SetType(type);
    const SimpleTriggerForm form = values.CompilerForm();
    CSimpleTriggerCompiler compiler(page.buses, page.programFolder);
    try {
        out.count = compiler.CompileSimpleTrigger(form, out.table);
    } catch (const CFileException& e) {
        error.Format(TriggerEditString(IDS_SIMPLE_PROGRAM_UNREADABLE), e.m_strFileName.GetString());
        VYN_TRACE("triggeredit", "simple trigger \"%s\": %s", type.GetString(), error.GetString());
        return false;
    }
    // The external trigger waits for the analyzer's input and needs no step: its 0 steps come
    // without a reason, and its text says what the analyzer does.
    const bool refused = out.count == 0 && !compiler.GetLastError().IsEmpty();
    if (refused || !compiler.BuildSimpleTriggerScript(form, out.text)) {
        error = compiler.GetLastError();
        VYN_TRACE("triggeredit", "simple trigger \"%s\" not compiled: %s", type.GetString(), error.GetString());
        return false;
    }
    return true;
}

}  // namespace

BOOL ConfirmTrigger(const TriggerPageState& page, TriggerProgram& program, int& usedItem, CString& error)
{
    TriggerPageChoice choice = ChooseTriggerItem(page.tree, page.itemData);
    if (choice.kind == TriggerPageKind::PlugIn && (choice.plugInIndex >= static_cast<int>(page.plugIns.size()) ||
                                                   page.plugIns[choice.plugInIndex].plug == nullptr))
        choice = TriggerPageChoice{};  // the plug-in has left the list since the tree was built

    // Made aside and replaced whole, so that a choice that does not compile leaves the old program.
    auto out = std::make_unique<TriggerProgram>();
    CString noRecordsReason;  // a plug-in's, when it built only the text
    switch (choice.kind) {
    case TriggerPageKind::PlugIn: {
        const TriggerPlugIn& plugIn = page.plugIns[static_cast<size_t>(choice.plugInIndex)];
        noRecordsReason = TakePlugInTrigger(plugIn, *out);
        if (out->count == 0 && out->text[0] == '\0') {
            error = PlugInRefusal(plugIn);
            VYN_TRACE("triggeredit", "plug-in trigger \"%s\" not built: %s", plugIn.name.GetString(),
                      error.GetString());
            return FALSE;
        }
        break;
    }
    case TriggerPageKind::StateMachine:
        if (!CompileStateMachineModel(page.stateMachine, page.buses, out->table, out->count, out->text, error))
            return FALSE;
        break;
    case TriggerPageKind::Simple:
        if (!CompileSimple(page, choice.typeString, *out, error)) return FALSE;
        break;
    case TriggerPageKind::Text: {
        const size_t length = std::min(static_cast<size_t>(page.text.GetLength()), out->text.size() - 1);
        std::copy_n(page.text.GetString(), length, out->text.begin());
        break;
    }
    }
    if (page.analyzerRefusal) {
        error = page.analyzerRefusal(*out);
        if (!error.IsEmpty()) {
            // A plug-in that built the text alone may say why it built no records.
            if (!noRecordsReason.IsEmpty()) error += "\n" + noRecordsReason;
            return FALSE;
        }
    }
    program = *out;
    usedItem = choice.itemData;
    error.Empty();
    return TRUE;
}
