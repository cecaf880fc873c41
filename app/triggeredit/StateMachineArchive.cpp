/*
 * Writes the state machine to a binary archive and reads it back, field by field in the same
 * order, so a change to a store function needs the matching change in its load function. Loading
 * checks the counts and indexes and builds the steps aside; the model is replaced once they have
 * all been read. The file functions wrap this pair with opening the file and replacing it.
 */
#include "triggeredit/StateMachineArchive.h"

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Paths.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Trace.h"

namespace {

// The fewest bytes a step can take: its row count, one row of two values, four ints and two empty
// strings, both action rows and the joining choice.
constexpr ULONGLONG kMinStepBytes = 4 + (32 + 32 + 4 * 4 + 1 + 1) + 2 * 16 + 4;

constexpr int kActionChoices = 4;
constexpr int kTargetKinds = 3;

[[noreturn]] void ThrowBadArchive(const char* what, int value)
{
    VYN_TRACE("triggeredit", "state-machine archive: %s %d is out of range", what, value);
    throw CArchiveException(CArchiveException::badIndex);
}

int ReadInt(CArchive& ar)
{
    int value = 0;
    ar >> value;
    return value;
}

// Accepts low up to but not including count, so a joining choice checked with 0 and 2 may be 0 or
// 1.
void CheckRange(const char* what, int value, int low, int count)
{
    if (value < low || value >= count) ThrowBadArchive(what, value);
}

void StoreRow(const StateConditionRow& row, CArchive& ar)
{
    // The row is const and the mask call serves both directions, so it works on copies.
    ChannelMask value1 = row.value1;
    ChannelMask value2 = row.value2;
    value1.SerializeChannelMask(ar);
    value2.SerializeChannelMask(ar);
    ar << row.nameIndex << row.operatorIndex << row.levelIndex << row.kind << row.text1 << row.text2;
}

StateConditionRow LoadRow(CArchive& ar)
{
    StateConditionRow row;
    row.value1.SerializeChannelMask(ar);
    row.value2.SerializeChannelMask(ar);
    ar >> row.nameIndex >> row.operatorIndex >> row.levelIndex >> row.kind >> row.text1 >> row.text2;
    CheckRange("condition kind", row.kind, 0, kConditionKindCount);
    // The bus list is not at hand here, so this only bounds the index: -1 to 65535 pass.
    CheckRange("name choice", row.nameIndex, kNoChoice, 1 << 16);
    // A combo with nothing chosen stores -1.
    CheckRange("operator", row.operatorIndex, kNoChoice, kBusOperatorChoices);
    CheckRange("level", row.levelIndex, kNoChoice, 2);
    return row;
}

void StoreAction(const StateActionRow& row, CArchive& ar)
{
    ar << row.targetKind << row.targetStep << row.counterAction << row.timerAction;
}

StateActionRow LoadAction(CArchive& ar, int stepCount)
{
    StateActionRow row;
    ar >> row.targetKind >> row.targetStep >> row.counterAction >> row.timerAction;
    CheckRange("target kind", row.targetKind, 0, kTargetKinds);
    // One past the last step is a valid entry, the step not yet made: with 3 steps, -1 to 3 pass.
    CheckRange("target step", row.targetStep, kNoChoice, stepCount + 1);
    CheckRange("counter action", row.counterAction, 0, kActionChoices);
    CheckRange("timer action", row.timerAction, 0, kActionChoices);
    return row;
}

}  // namespace

void StoreStateMachine(const CStateMachineModel& model, CArchive& ar)
{
    ar << model.GetStepCount();
    for (const StateStep& step : model.Steps()) {
        ar << static_cast<int>(step.rows.size());
        for (const StateConditionRow& row : step.rows)
            StoreRow(row, ar);
        StoreAction(step.elseRow, ar);
        StoreAction(step.thenRow, ar);
        ar << step.joinIndex;
    }
}

void LoadStateMachine(CStateMachineModel& model, CArchive& ar)
{
    const int stepCount = ReadInt(ar);
    if (stepCount < 1) ThrowBadArchive("step count", stepCount);
    // Runs before the vector is allocated, so a damaged count cannot ask for huge memory. A step
    // takes at least 122 bytes, so a count of 1000 needs 122000 bytes left.
    ar.EnsureRemaining(static_cast<ULONGLONG>(stepCount) * kMinStepBytes);
    std::vector<StateStep> steps(static_cast<size_t>(stepCount));
    for (StateStep& step : steps) {
        const int rowCount = ReadInt(ar);
        CheckRange("condition row count", rowCount, 1, kMaxStepConditionRows + 1);
        // A new StateStep already holds one default row, which would otherwise precede the loaded
        // ones.
        step.rows.clear();
        for (int i = 0; i < rowCount; ++i)
            step.rows.push_back(LoadRow(ar));
        step.elseRow = LoadAction(ar, stepCount);
        step.thenRow = LoadAction(ar, stepCount);
        step.joinIndex = ReadInt(ar);
        CheckRange("joining choice", step.joinIndex, 0, 2);
    }
    // Also works out the row limits again, since they are not archived.
    model.ReplaceSteps(std::move(steps));
}

void LoadEditorStateFile(CStateMachineModel& model, const CString& path)
{
    if (path.IsEmpty() || !vyn::PathExists(path)) return;
    CFile file(path, CFile::modeRead | CFile::typeBinary);
    if (file.GetLength() == 0) return;
    CArchive ar(&file, CArchive::load);
    LoadStateMachine(model, ar);
}

CString SaveEditorStateFile(const CStateMachineModel& model, const CString& path)
{
    const CString target = path.IsEmpty() ? vyn::NewTempFilePath() : path;
    vyn::WriteFileReplacing(target, [&](CFile& file) {
        CArchive ar(&file, CArchive::store);
        StoreStateMachine(model, ar);
        // Writes out what the archive still buffers while the file is open, before the replacement
        // is finished.
        ar.Close();
    });
    return target;
}
