#pragma once
// Runs a protocol plug-in of any framework revision by itself: loads the .plu, sets it up through
// its own settings dialog (modal or, in the older framework, modeless; controls set by id,
// headless), analyzes a capture and collects what its Draw shows, item by
// item, through the framework's drawing recorder.
#include <memory>
#include <string>
#include <vector>

#include "EdgeCapture.h"
#include "ILogicPlug.h"
#include "framework-old/PlugFacade.h"
#include "framework/DrawSurface.h"
#include "platform/core/DynamicLibrary.h"

struct DecodedItem {
    int row = 0;
    LONGLONG start = 0;
    LONGLONG end = 0;
    std::string text;
};

// One control of the settings dialog: "id=text" types or selects the text, "id=#n" selects
// item n of a list, "id=click" clicks it.
struct ControlSetting {
    unsigned id = 0;
    std::string value;
};
bool ParseControlSetting(const std::string& text, ControlSetting* out);

class CPlugHost {
public:
    ~CPlugHost();
    // False with the reason in Error().
    bool Load(const std::string& path);
    const std::string& Error() const { return m_error; }
    ILogicPlug& Plug() { return *m_plug; }

    // A capture of its own, with one bus per channel ("ch0", "ch1", ...).
    void SetCapture(std::unique_ptr<CEdgeCapture> capture, double sampleRate, int channels);
    // A capture kept by the caller (a document's), with its buses.
    void SetCapture(ISampleSource& source, LONGLONG end, PlugBusArray buses, double sampleRate);
    // Runs the settings dialog with the controls set, then OK. False when it was not confirmed.
    bool Setup(const std::vector<ControlSetting>& controls);
    // Analyze; the rows it returned.
    bool Analyze();
    const PlugRowList& Rows() const { return *m_rows; }
    // Every labelled item of every row, in row order then position order.
    std::vector<DecodedItem> Items();

private:
    void UseCapture(ISampleSource* source, LONGLONG end, PlugBusArray buses, double sampleRate);
    // Fills in and confirms a settings window that ShowSetup left open.
    bool ConfirmModelessSetup(const std::vector<ControlSetting>& controls);

    CDynamicLibrary m_library;
    ILogicPlug* m_plug = nullptr;
    std::unique_ptr<CEdgeCapture> m_capture;
    ISampleSource* m_source = nullptr;
    LONGLONG m_end = 0;
    PlugBusArray m_buses;
    PlugCaptureInfo m_info;
    std::unique_ptr<PlugRowList> m_rows = std::make_unique<PlugRowList>();
    std::string m_error;
};
