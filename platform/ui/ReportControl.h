#pragma once
// The toolkit's report control: records made of items (text, editable text, check box), columns
// of fixed or free width, rows in the order of a sort column, selection, in-place editing started
// by the program, a context-menu notification, and a header whose painting a paint manager of the
// program can take over. The parent hears of changes through WM_NOTIFY.
#include <memory>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/Export.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

class CReportRecord;
class CReportColumn;
class CReportControl;
class CReportHeader;

class PLATFORM_API CReportRecordItem {
public:
    CReportRecordItem();
    virtual ~CReportRecordItem();

    // The text shown in the item's cell.
    virtual CString GetCaption(CReportColumn* column);
    // Sorting: below zero when this item comes before `other` in ascending order.
    virtual int Compare(CReportColumn* column, CReportRecordItem* other);
    // The in-place editor's text was accepted; text items take it as their value.
    virtual void OnEditChanged(LPCTSTR text);

    void HasCheckbox(BOOL hasCheckbox) { m_hasCheckbox = hasCheckbox; }
    BOOL GetHasCheckbox() const { return m_hasCheckbox; }
    void SetChecked(BOOL checked) { m_checked = checked; }
    BOOL IsChecked() const { return m_checked; }
    void SetEditable(BOOL editable) { m_editable = editable; }
    BOOL IsEditable() const { return m_editable; }
    CReportRecord* GetRecord() const { return m_record; }
    int GetIndex() const;

private:
    friend class CReportRecord;
    CReportRecord* m_record = nullptr;
    BOOL m_hasCheckbox = FALSE;
    BOOL m_checked = FALSE;
    BOOL m_editable = FALSE;
};

class PLATFORM_API CReportRecordItemText : public CReportRecordItem {
public:
    explicit CReportRecordItemText(LPCTSTR text = nullptr);
    CString GetCaption(CReportColumn* column) override;
    void OnEditChanged(LPCTSTR text) override;
    void SetValue(LPCTSTR text) { m_strText = text ? CString(text) : CString(); }
    const CString& GetValue() const { return m_strText; }

protected:
    CString m_strText;
};

class PLATFORM_API CReportRecord {
public:
    CReportRecord();
    virtual ~CReportRecord();
    CReportRecord(const CReportRecord&) = delete;
    CReportRecord& operator=(const CReportRecord&) = delete;

    // The record owns its items.
    CReportRecordItem* AddItem(CReportRecordItem* item);
    CReportRecordItem* GetItem(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetIndex() const;  // among the control's records
    void SetEditable(BOOL editable) { m_editable = editable; }
    BOOL IsEditable() const { return m_editable; }

private:
    friend class CReportControl;
    std::vector<std::unique_ptr<CReportRecordItem>> m_items;
    CReportControl* m_control = nullptr;
    BOOL m_editable = TRUE;
};

class PLATFORM_API CReportColumn {
public:
    CReportColumn(int itemIndex, LPCTSTR caption, int width, BOOL autoSize = FALSE, int iconId = -1,
                  BOOL sortable = TRUE, BOOL visible = TRUE);
    int GetItemIndex() const { return m_itemIndex; }
    int GetIndex() const { return m_index; }  // position among the control's columns
    const CString& GetCaption() const { return m_caption; }
    int GetWidth() const { return m_width; }
    void SetWidth(int width) { m_width = width; }
    BOOL IsAutoSize() const { return m_autoSize; }
    BOOL IsSortable() const { return m_sortable; }
    void SetSortable(BOOL sortable) { m_sortable = sortable; }
    BOOL IsSortedIncreasing() const { return m_sortIncreasing; }
    void SetEditable(BOOL editable) { m_editable = editable; }
    BOOL IsEditable() const { return m_editable; }
    BOOL IsVisible() const { return m_visible; }

private:
    friend class CReportControl;
    int m_itemIndex;
    int m_index = -1;
    CString m_caption;
    int m_width;
    BOOL m_autoSize;
    BOOL m_sortable;
    BOOL m_visible;
    BOOL m_sortIncreasing = TRUE;
    BOOL m_editable = TRUE;
};

// The header of a report control, as the paint manager sees it.
class PLATFORM_API CReportHeader {
public:
    explicit CReportHeader(CReportControl* control) : m_control(control) {}
    CReportControl* GetControl() const { return m_control; }

private:
    CReportControl* m_control;
};

// Draws the header; a program derives from it to draw its own and installs it in the control.
class PLATFORM_API CReportPaintManager {
public:
    CReportPaintManager();
    virtual ~CReportPaintManager();

    int m_nHeaderHeight = 20;
    COLORREF m_clrHeaderControl;     // the header's background
    COLORREF m_clrHeaderEdgeLight;   // the two edge colours of a raised header
    COLORREF m_clrHeaderEdgeShadow;
    COLORREF m_clrHeaderText;
    CFont m_fontCaption;             // the header's font

    // The header's background behind every column.
    virtual void FillHeaderControl(CDC* dc, CRect rect);
    // One column's header in its rectangle: the standard form draws edges, a bevel, the caption
    // on one line with an end ellipsis, and the sort triangle of the sort column.
    virtual void DrawColumn(CDC* dc, CReportColumn* column, CReportHeader* header, CRect rcColumn);
    // Blends colour a toward b: each of red, green and blue as a - f * (a - b).
    static COLORREF BlendColours(COLORREF a, COLORREF b, double f);
};

// Notifications (WM_NOTIFY codes) with the record item they are about.
constexpr UINT NM_REPORT_CHECKED = 0xFFFFF000u - 1, NM_REPORT_VALUECHANGED = 0xFFFFF000u - 2,
               NM_REPORT_SELCHANGED = 0xFFFFF000u - 3, NM_REPORT_SORTORDERCHANGED = 0xFFFFF000u - 4;
struct NMREPORTRECORDITEM {
    NMHDR hdr;
    int row = -1;
    CReportRecord* pRecord = nullptr;
    CReportRecordItem* pItem = nullptr;
    CReportColumn* pColumn = nullptr;
    POINT pt{};
};

class PLATFORM_API CReportControl : public CWnd {
public:
    CReportControl();
    ~CReportControl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);  // takes the place of a template's custom control

    // Columns (owned by the control); widths are fixed unless the column sizes itself.
    CReportColumn* AddColumn(CReportColumn* column);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CReportColumn* GetColumn(int index) const;
    void ClearColumns();

    // Records (owned by the control). Changes show after Populate.
    CReportRecord* AddRecord(CReportRecord* record);
    void RemoveRecord(CReportRecord* record);
    void ResetContent();
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    CReportRecord* GetRecord(int index) const;
    void Populate();

    // Rows: the records in display order.
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    CReportRecord* GetRowRecord(int row) const;
    int FindRow(CReportRecord* record) const;

    // Sorting by a column's item comparison; clicking a sortable header toggles it.
    void SetSortColumn(CReportColumn* column, BOOL increasing);
    CReportColumn* GetSortColumn() const { return m_sortColumn; }

    // Selection and focus
    void SetMultipleSelection(BOOL multiple);
    void SelectRow(int row, BOOL addToSelection = FALSE);
    std::vector<int> GetSelectedRows() const;
    void SetFocusedRow(int row);
    int GetFocusedRow() const;

    // Editing started by the program: an editor over the cell; Enter or focus loss accepts it.
    void AllowEdit(BOOL allow) { m_allowEdit = allow; }
    BOOL IsAllowEdit() const { return m_allowEdit; }
    BOOL EditItem(int row, int column);
    BOOL IsEditing() const;
    void EndEdit(BOOL accept);
    // The text in the in-place editor while one is open.
    CString GetInplaceEditText() const;
    void SetInplaceEditText(LPCTSTR text);
    // A row's rectangle in client coordinates; FALSE when the row is not shown.
    BOOL GetRowRect(int row, LPRECT rect) const;

    // Which row and column lie under a point of the client area (-1 when none).
    void HitTest(CPoint point, int* row, int* column) const;

    // The header and its painter; the control owns an installed paint manager.
    void SetPaintManager(CReportPaintManager* paintManager);
    CReportPaintManager* GetPaintManager() const { return m_paintManager.get(); }
    CReportHeader* GetReportHeader() { return &m_header; }
    void SetHeaderHeight(int height);

    // Called by the widgets of the control (inside the layer).
    void OnItemCheckChanged(int row, int column, BOOL checked);
    void OnItemEdited(int row, int column, const CString& text);
    void OnHeaderClicked(int column);
    void OnSelectionChanged();

protected:
    void* CreateWidget(DWORD style, DWORD exStyle, void* parentWidget) override;
    void OnContextMenu(CWnd* wnd, CPoint screenPoint) override;

private:
    void SortRows();
    void FillWidget();
    void Notify(UINT code, int row, int column, CPoint point = CPoint());

    std::vector<std::unique_ptr<CReportColumn>> m_columns;
    std::vector<std::unique_ptr<CReportRecord>> m_records;
    std::vector<CReportRecord*> m_rows;
    CReportColumn* m_sortColumn = nullptr;
    std::unique_ptr<CReportPaintManager> m_paintManager;
    CReportHeader m_header;
    BOOL m_allowEdit = TRUE;
    BOOL m_multipleSelection = FALSE;
    bool m_filling = false;
};
