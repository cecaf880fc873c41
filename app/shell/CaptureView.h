#pragma once
// CVynTraceView: the view of a capture document, a form whose one control is the waveform display.
// It hands the display the document's buses, sample source and rate, maps the zoom, navigation,
// grid and mark commands onto the display, takes each new capture into it, answers the display's
// find and quick-trigger messages, prints the waveform, and makes its document the acquisition
// thread's when it becomes active.
#include <memory>

#include "IWavePane.h"
#include "platform/ui/Frame.h"
#include "search/FindData.h"

class CCaptureDocument;
class CFindDlg;

class CVynTraceView : public CFormView {
public:
    static constexpr COLORREF kFindMarkColour = 33023;  // orange
    static constexpr const char* kFindMarkName = "Find";

    CVynTraceView();
    ~CVynTraceView() override;

    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    CCaptureDocument* GetCaptureDocument() const;
    IWavePane* Display() const { return m_display; }
    const FindRequest& Request() const { return m_find; }
    CFindDlg* FindDialog() const { return m_findDialog.get(); }  // once the user opened it

    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;

    // The language chosen now reaches the display, the device and the find dialog.
    void ApplyLanguage();

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

private:
    void MapDisplayCommands();
    void MapMarkAndFindCommands();
    void MapGridCommand(UINT id, int flag);
    LRESULT OnNewData();
    LRESULT OnFindFromSelection(const WaveSelection* selection, BOOL forward);
    LRESULT OnQuickTrigger(const WaveSelection* selection);
    void ShowFindDialog();
    void FindAgain(BOOL forward);
    void RunSearch();
    void AddMeasurement();
    void Print();

    IWavePane* m_display = nullptr;
    std::unique_ptr<CFindDlg> m_findDialog;
    FindRequest m_find;
    std::unique_ptr<CBitmap> m_printPicture;
};
