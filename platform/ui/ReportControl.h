#pragma once
// The report control of the command-bar toolkit: records of items (text, editable text, check
// boxes) under fixed-width columns, a focused row kept in sight, rows that scroll under a fixed
// header, in-place editing started by the program or a click, sorting by the items' comparison,
// and a header whose drawing a paint manager may take over.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

class CReportControl;

// Notifications to the parent (WM_NOTIFY with NMREPORTRECORDITEM; NM_KEYDOWN with NMKEY).
constexpr UINT NM_REPORT_CHECKED = static_cast<UINT>(-1201), NM_REPORT_SELCHANGED = static_cast<UINT>(-1202),
               NM_REPORT_VALUECHANGED = static_cast<UINT>(-1203), NM_REPORT_FOCUSCHANGED = static_cast<UINT>(-1204),
               NM_REPORT_ADDROW = static_cast<UINT>(-1205), NM_REPORT_COLUMNCLICK = static_cast<UINT>(-1206);
constexpr UINT NM_KEYDOWN = static_cast<UINT>(-15);
struct NMKEY {
    NMHDR hdr;
    UINT nVKey = 0;
    UINT uFlags = 0;
};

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
    // Custom drawing of the cell: TRUE when the item drew it all (background and content).
    virtual BOOL DrawCell(CDC* dc, const CRect& cell, BOOL selected);
    // The "add a row" cell: a click on its row asks the parent for a new row (NM_REPORT_ADDROW).
    virtual BOOL IsAddRow() const { return FALSE; }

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

// A colour cell: drawn as a filled rectangle; edited with the colour picker the control's owner
// provides (SetColourPicker).
class PLATFORM_API CReportRecordItemColour : public CReportRecordItem {
public:
    explicit CReportRecordItemColour(COLORREF colour) : m_colour(colour) { SetEditable(TRUE); }
    COLORREF GetColour() const { return m_colour; }
    void SetColour(COLORREF colour) { m_colour = colour; }
    int Compare(const CReportRecordItem* other) const override;
    BOOL DrawCell(CDC* dc, const CRect& cell, BOOL selected) override;
    // Where the colour shows inside the cell.
    CSize m_inset{8, 3};

private:
    COLORREF m_colour;
};

// The row at the end that adds a new one: a light grey cell with its text centred.
class PLATFORM_API CReportRecordItemAddRow : public CReportRecordItem {
public:
    explicit CReportRecordItemAddRow(LPCTSTR text) : m_text(text ? text : "") {}
    CString GetCaption() const override { return m_text; }
    BOOL DrawCell(CDC* dc, const CRect& cell, BOOL selected) override;
    BOOL IsAddRow() const override { return TRUE; }

private:
    CString m_text;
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
    void SetWidth(int width) { m_width = width; }
    // DT_LEFT, DT_CENTER or DT_RIGHT, for the caption and for the cells.
    void SetAlignment(UINT alignment) { m_alignment = alignment; }
    UINT GetAlignment() const { return m_alignment; }
    // Whether the user may drag the column's edge, and sort by a click on its caption.
    void SetResizable(BOOL resizable) { m_resizable = resizable != FALSE; }
    BOOL IsResizable() const { return m_resizable; }
    void SetSortable(BOOL sortable) { m_sortable = sortable != FALSE; }
    BOOL IsSortable() const { return m_sortable; }
    // The column the rows are sorted by shows a triangle in its caption.
    BOOL IsSorted() const { return m_sorted; }
    BOOL IsSortedAscending() const { return m_ascending; }

private:
    friend class CReportControl;
    int m_itemIndex;
    int m_index = 0;
    CString m_caption;
    int m_width;
    UINT m_alignment = 0;  // DT_LEFT
    bool m_resizable = true;
    bool m_sortable = true;
    bool m_sorted = false;
    bool m_ascending = true;
};

// Draws the header; a program derives from it to draw its own (pod bands over check columns).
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
    // The sort triangle at the right of a sorted column's caption (pointing up when ascending).
    virtual void DrawSortMark(CDC* dc, CReportColumn* column, const CRect& rect);
};

// The rows the user selected (display order, ascending).
class PLATFORM_API CReportSelectedRows {
public:
    int GetCount() const { return static_cast<int>(m_rows.size()); }
    int GetAt(int index) const { return m_rows[static_cast<size_t>(index)]; }
    BOOL Contains(int row) const;
    void Select(int row);
    void Clear() { m_rows.clear(); }

private:
    friend class CReportControl;
    std::vector<int> m_rows;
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
    using CWnd::Create;  // the window's own Create stays callable beside this one
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CReportColumn* AddColumn(CReportColumn* column);  // the control owns it
    // Removes every column and every record (a list whose columns follow the device's channels).
    void RemoveAllColumns();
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
    // Focuses the row and scrolls it into sight.
    void SetFocusedRow(int row);
    void SortBy(int column, BOOL ascending);
    // Whether a click may start editing an editable item, and the program may (on by default).
    // Lists that only show their items turn it off.
    void AllowEdit(BOOL allow);
    BOOL IsEditAllowed() const { return m_allowEdit; }
    // Starts editing the text item at (row, column): an edit field over the cell. Enter (or
    // leaving the field) keeps the text, Escape drops it; neither reaches the dialog around.
    BOOL EditItem(int row, int column);
    BOOL IsEditing() const { return m_editing != nullptr; }
    void CommitEdit();
    void CancelEdit();
    BOOL PreTranslateMessage(MSG* msg) override;
    void SetPaintManager(CReportPaintManager* manager);  // the control owns it
    CReportPaintManager* GetPaintManager() const { return m_paint.get(); }
    // The cell at a client point, or (-1, -1).
    void HitTest(CPoint point, int& row, int& column) const;
    // A cell in client coordinates (as scrolled now).
    CRect GetCellRect(int row, int column) const;
    CWnd* GetInplaceEdit() const { return m_editing.get(); }  // the text editor or the colour picker

    // Several rows at once (Ctrl toggles a row, Shift extends from the focused one).
    void SetMultipleSelection(BOOL multiple) { m_multiple = multiple != FALSE; }
    CReportSelectedRows* GetSelectedRows() { return &m_selected; }

    // Columns wider than the window scroll sideways (the horizontal scroll bar shows then).
    int GetScrollX() const { return m_scrollX; }
    void SetScrollX(int x);
    int GetTotalWidth() const;
    // The width at which every cell of the column shows its text whole, without "...".
    int GetBestFitWidth(int column) const;
    // More rows than the window shows scroll up and down under the header (the vertical scroll
    // bar, the wheel and the keys); the top row is the first one shown.
    int GetTopRow() const { return m_topRow; }
    void SetTopRow(int row);
    // Rows that fit whole between the header and the bottom edge (at least one).
    int GetVisibleRowCount() const;
    void EnsureVisible(int row);

    // Colour cells are edited with a picker window the owner makes over the cell (it has the
    // colour picker); `read` gives the chosen colour when editing ends.
    using ColourPickerFactory = std::function<std::unique_ptr<CWnd>(CWnd* parent, const CRect& cell, COLORREF colour)>;
    using ColourPickerReader = std::function<COLORREF(CWnd& picker)>;
    void SetColourPicker(ColourPickerFactory make, ColourPickerReader read);

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    void Notify(UINT code, int row, int column, CPoint point);
    void DrawRow(CDC& dc, int row);
    void DrawHeader(CDC& dc, const CRect& client);
    void ClickHeader(CPoint point);
    // The column whose right edge is at x in the header (within a few pixels), or -1.
    int ResizeEdgeAt(int x) const;
    void SelectOnClick(int row, UINT flags);
    void UpdateScrollBars();
    void UpdateHorizontalBar();
    void UpdateVerticalBar();
    void UpdateScrollBar(int bar, int total, int page, int position);
    // Ends editing: the editor's text (or colour) goes into the item when `keep` holds.
    void EndEdit(bool keep);
    BOOL EditColour(int row, int column, CReportRecordItemColour* item);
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
    bool m_editingColour = false;
    ColourPickerFactory m_makePicker;
    ColourPickerReader m_readPicker;
    bool m_multiple = false;
    CReportSelectedRows m_selected;
    int m_scrollX = 0;
    int m_topRow = 0;
    int m_wheelRest = 0;  // wheel turns smaller than a notch, until they add up to one
    bool m_allowEdit = true;
    int m_resizing = -1;  // the column whose edge is being dragged
    int m_resizeStartX = 0, m_resizeStartWidth = 0;
};
