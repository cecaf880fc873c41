#pragma once
// The report control of the command-bar toolkit: records of items (text, editable text, check
// boxes) under fixed-width columns, a focused row, in-place editing started by the program or a
// click, sorting by the items' comparison, and a header whose drawing a paint manager may take over.
#include <memory>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

class CReportControl;

// Notifications to the parent (WM_NOTIFY with NMREPORTRECORDITEM).
constexpr UINT NM_REPORT_CHECKED = static_cast<UINT>(-1201), NM_REPORT_SELCHANGED = static_cast<UINT>(-1202),
               NM_REPORT_VALUECHANGED = static_cast<UINT>(-1203), NM_REPORT_FOCUSCHANGED = static_cast<UINT>(-1204);

class PLATFORM_API CReportRecordItem {
public:
    CReportRecordItem() = default;
    virtual ~CReportRecordItem();
    virtual CString GetCaption() const { return CString(); }
    // <0, 0, >0 against an item of the same column, for sorting.
    virtual int Compare(const CReportRecordItem* other) const;
    virtual void OnEdited(const CString&) {}
    void HasCheckbox(BOOL has) { m_hasCheckbox = has != FALSE; }
    BOOL GetHasCheckbox() const { return m_hasCheckbox; }
    void SetChecked(BOOL checked) { m_checked = checked != FALSE; }
    BOOL IsChecked() const { return m_checked; }
    void SetEditable(BOOL editable) { m_editable = editable != FALSE; }
    BOOL IsEditable() const { return m_editable; }

private:
    bool m_hasCheckbox = false;
    bool m_checked = false;
    bool m_editable = false;
};

class PLATFORM_API CReportRecordItemText : public CReportRecordItem {
public:
    explicit CReportRecordItemText(LPCTSTR value = nullptr) : m_value(value ? value : "") { SetEditable(TRUE); }
    CString GetCaption() const override { return m_value; }
    void SetValue(LPCTSTR value) { m_value = value ? value : ""; }
    CString GetValue() const { return m_value; }
    void OnEdited(const CString& text) override { m_value = text; }

private:
    CString m_value;
};

class PLATFORM_API CReportRecord {
public:
    virtual ~CReportRecord();
    CReportRecordItem* AddItem(CReportRecordItem* item);  // the record owns it
    CReportRecordItem* GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<std::unique_ptr<CReportRecordItem>> m_items;
};

class PLATFORM_API CReportColumn {
public:
    CReportColumn(int itemIndex, LPCTSTR caption, int width)
        : m_itemIndex(itemIndex),
          m_caption(caption ? caption : ""),
          m_width(width)
    {}
    int GetItemIndex() const { return m_itemIndex; }
    int GetIndex() const { return m_index; }
    CString GetCaption() const { return m_caption; }
    int GetWidth() const { return m_width; }

private:
    friend class CReportControl;
    int m_itemIndex;
    int m_index = 0;
    CString m_caption;
    int m_width;
};

// Draws the header; a Part derives from it to draw its own.
class PLATFORM_API CReportPaintManager {
public:
    virtual ~CReportPaintManager();
    int m_headerHeight = 20;
    COLORREF m_headerColour = RGB(240, 240, 240);
    COLORREF m_headerLight = RGB(255, 255, 255);
    COLORREF m_headerDark = RGB(160, 160, 160);
    CFont m_headerFont;
    virtual void FillHeaderControl(CDC* dc, const CRect& rect);
    virtual void DrawColumnHeader(CDC* dc, CReportColumn* column, const CRect& rect);
};

struct NMREPORTRECORDITEM {
    NMHDR hdr;
    int row = -1;
    int column = -1;
    CReportRecord* record = nullptr;
    CReportRecordItem* item = nullptr;
    POINT pt;
};

class PLATFORM_API CReportControl : public CWnd {
public:
    static constexpr int kRowHeight = 19;
    CReportControl();
    ~CReportControl() override;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CReportColumn* AddColumn(CReportColumn* column);  // the control owns it
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CReportColumn* GetColumn(int index) const;
    CReportRecord* AddRecord(CReportRecord* record);  // the control owns it
    void RemoveRecord(int row);
    void ResetContent();
    // Shows the records as they are now (after adding or removing), keeping the sort.
    void Populate();
    int GetRowCount() const { return static_cast<int>(m_order.size()); }
    CReportRecord* GetRecord(int row) const;  // in display order
    int GetFocusedRow() const { return m_focused; }
    void SetFocusedRow(int row);
    void SortBy(int column, BOOL ascending);
    // Starts editing the text item at (row, column): an edit field over the cell.
    BOOL EditItem(int row, int column);
    BOOL IsEditing() const { return m_editing != nullptr; }
    void CommitEdit();
    void SetPaintManager(CReportPaintManager* manager);  // the control owns it
    CReportPaintManager* GetPaintManager() const { return m_paint.get(); }
    // The cell at a client point, or (-1, -1).
    void HitTest(CPoint point, int& row, int& column) const;
    CRect GetCellRect(int row, int column) const;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void Notify(UINT code, int row, int column, CPoint point);
    std::vector<std::unique_ptr<CReportColumn>> m_columns;
    std::vector<std::unique_ptr<CReportRecord>> m_records;
    std::vector<int> m_order;  // display order: indexes into m_records
    int m_focused = -1;
    int m_sortColumn = -1;
    bool m_ascending = true;
    std::unique_ptr<CReportPaintManager> m_paint;
    std::unique_ptr<CWnd> m_editing;
    int RowOf(const CReportRecord* record) const;
    // The record, not its row: a sort while editing moves the row but not what is being edited.
    CReportRecord* m_editRecord = nullptr;
    int m_editColumn = -1;
};
