/*
 * Loads the default trigger records from a file in the program folder into the caller's table, and
 * separately builds a single record whose condition always holds. The reader does not fall back on
 * that built record.
 */
#include "trigger/DefaultTriggerTable.h"

#include <algorithm>

#include "platform/core/CFile.h"
#include "platform/core/Paths.h"

int ReadDefaultTriggerTable(const CString& programFolder, TriggerTableSpan table)
{
    std::fill(table.begin(), table.end(), TriggerStep{});
    CFile file(vyn::JoinPath(programFolder, kDefaultTriggerFileName), CFile::modeRead | CFile::typeBinary);
    const ULONGLONG length = std::min<ULONGLONG>(file.GetLength(), kTriggerTableBytes);
    // Read until the table is full or the file ends, whichever comes first.
    auto* bytes = reinterpret_cast<BYTE*>(table.data());
    UINT done = 0;
    while (done < length) {
        const UINT read = file.Read(bytes + done, static_cast<UINT>(length) - done);
        if (read == 0) break;
        done += read;
    }
    // Integer division leaves a partial last record out of the count, though its bytes stay in the
    // table.
    return static_cast<int>(done / kTriggerStepSize);
}

TriggerStep MakeImmediateTriggerStep()
{
    TriggerStep step = MakeClosingStep(0);
    TriggerCondition always;
    always.op1 = kOpAlways;
    SetCondition(step, always);
    step.ProgramType = kTriggerImmediately;
    return step;
}
