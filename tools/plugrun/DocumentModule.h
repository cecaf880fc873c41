#pragma once
// Capture documents (--wvx) are read by the program's own document code, which brings the
// document layer, the analyzers' drivers and the display library with it. That code lives in a
// module of its own, plugrun_document.so, which plugrun opens only when it is given a document:
// building plugrun for raw, simulated and generated captures builds none of it.
#include <memory>
#include <string>
#include <vector>

#include "ILogicPlug.h"
#include "ISampleSource.h"
#include "platform/core/DynamicLibrary.h"

// A capture document, opened as the program opens it (DocumentCapture.h has the details).
class IDocumentCapture {
public:
    virtual ~IDocumentCapture() = default;
    // False with the reason in error. The settings the document keeps for `plug` (when given)
    // become the plug-in's.
    virtual bool Open(const std::string& path, std::string* error, ILogicPlug* plug) = 0;
    // The document held settings for the plug-in given to Open.
    virtual bool PlugSettingsRead() const = 0;
    // The other plug-ins whose settings the document holds, in file order: kept, and not run.
    virtual std::vector<std::string> PlugsNotRun() const = 0;
    virtual ISampleSource& Source() = 0;
    virtual LONGLONG End() = 0;
    // The document's buses in its order, as the host hands them to plug-ins.
    virtual PlugBusArray Buses() const = 0;
    virtual double SampleRate() const = 0;
};

// The module's one export: a new, unopened document capture (deleted by its owner).
extern "C" typedef IDocumentCapture* (*CreateDocumentCaptureProc)();
inline constexpr char kCreateDocumentCaptureSymbol[] = "VynCreateDocumentCapture";
inline constexpr char kDocumentModuleFile[] = "plugrun_document.so";
inline constexpr char kDocumentModuleTarget[] = "plugrun_document";

// The module, open while its document capture lives.
class CDocumentModule {
public:
    CDocumentModule() = default;
    CDocumentModule(const CDocumentModule&) = delete;
    CDocumentModule& operator=(const CDocumentModule&) = delete;

    // Opens the module, which lies beside plugrun (as the build and an installation place it), and
    // makes its document capture; false with the reason, which says what to build when the module
    // is missing.
    bool Load(std::string* error);
    IDocumentCapture& Capture() { return *m_capture; }

private:
    CDynamicLibrary m_library;
    std::unique_ptr<IDocumentCapture> m_capture;  // declared after the library: it goes first
};
