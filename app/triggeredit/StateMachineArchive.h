#pragma once
// The editor-state archive the capture document keeps for the state-machine editor: the step
// count, then per step its condition rows (two 32-byte values, the name, operator, level and kind
// indexes, the two edit texts), the else row, the then row and the joining choice; 32-bit ints.
#include "triggeredit/StateMachineModel.h"

class CArchive;

void StoreStateMachine(const CStateMachineModel& model, CArchive& ar);

// Replaces the model's steps with the archived ones. A count that cannot be right (no rows, more
// than two rows, more steps than bytes remain) or an index out of its list throws
// CArchiveException(badIndex) and leaves the model as it was.
void LoadStateMachine(CStateMachineModel& model, CArchive& ar);

// The editor's state from the document's temporary file; a new editor stays when the document
// has no file yet or the file is empty. A damaged file throws as LoadStateMachine does.
void LoadEditorStateFile(CStateMachineModel& model, const CString& path);

// Writes the state whole into path, first naming a new file in the private temporary folder when
// the document has none; returns the path. Throws CFileException when it cannot be written, the
// earlier file then staying as it was.
CString SaveEditorStateFile(const CStateMachineModel& model, const CString& path);
