/*
 * Opens the document library beside the program, looks up its factory function and keeps the
 * capture that function makes, with a message of its own for each step that fails.
 */
#include "DocumentModule.h"

#include "platform/core/Paths.h"

bool CDocumentModule::Load(std::string* error)
{
    const CString path = vyn::JoinPath(vyn::GetProgramFolder(), kDocumentModuleFile);
    // A library already open is kept, so a second Load only replaces the capture.
    if (!m_library.IsOpen() && !m_library.Open(path)) {
        *error = std::string("--wvx reads documents with ") + kDocumentModuleFile +
                 " beside plugrun, which did not load (" + m_library.ErrorText().GetString() +
                 "): build it with `ninja " + kDocumentModuleTarget + "`";
        return false;
    }
    auto create = m_library.Function<CreateDocumentCaptureProc>(kCreateDocumentCaptureSymbol);
    if (create == nullptr) {
        *error = std::string(path.GetString()) + " is not plugrun's document module: it lacks " +
                 kCreateDocumentCaptureSymbol;
        return false;
    }
    m_capture.reset(create());
    return true;
}
