#pragma once
// "Save a copy": writes the document under another name and leaves the user's own file as it
// is (unsaved changes go only into the copy); a document without a file yet is saved the
// ordinary way.
#include "platform/core/CString.h"

class ISaveCopyTarget {
public:
    virtual ~ISaveCopyTarget() = default;
    virtual CString FilePath() const = 0;
    virtual bool SaveOrdinary() = 0;
    // False when the user cancels the name question.
    virtual bool AskCopyName(CString* path) = 0;
    virtual bool WriteCopy(const CString& path) = 0;
};

bool SaveCopy(ISaveCopyTarget& document);
