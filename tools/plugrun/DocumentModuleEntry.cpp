// plugrun_document.so: the capture documents plugrun reads for --wvx (DocumentModule.h).
#include "DocumentCapture.h"
#include "platform/core/Export.h"

VYN_EXPORT IDocumentCapture* VynCreateDocumentCapture() { return new CDocumentCapture; }
