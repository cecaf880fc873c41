// Message boxes and the choosers, through a replaceable service; the desktop's dialogs by default.
#include "platform/ui/Services.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <mutex>

#include "platform/ui/CWnd.h"
#include "platform/ui/UiApp.h"
#include "platform/ui/internal/ChooserFilter.h"
#include "platform/ui/internal/WndImpl.h"

using namespace vyn::ui;

namespace {

// Guards both strings below, which dialogs and name queries on different threads may touch.
std::mutex g_nameLock;
CString g_appName;     // empty until the application names itself
CString g_lastFolder;  // of the last file chosen, where the next chooser without a folder opens

// "/a/b.txt" gives "/a" and "/b.txt" gives "/". A bare "b.txt" gives an empty string, which leaves
// the next chooser without a remembered folder.
CString FolderOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    return slash > 0 ? path.Left(slash) : CString(slash == 0 ? "/" : "");
}

// The toolkit's own chooser, asking the program about the chosen names before it closes.
class Chooser : public QFileDialog {
public:
    explicit Chooser(const FileDialogRequest& request)
        : QFileDialog(nullptr, ToQString(request.title)),
          m_request(request)
    {}

    std::vector<CString> Chosen() const
    {
        std::vector<CString> paths;
        for (const QString& f : selectedFiles())
            paths.push_back(FromQString(f));
        return paths;
    }

protected:
    // Not calling the base class is what keeps the dialog running after a refusal. Cancelling goes
    // straight through without asking the program.
    void done(int result) override
    {
        // A refused name keeps the chooser open, with the extra controls as the user left them.
        if (result == QDialog::Accepted && m_request.acceptNames && !m_request.acceptNames(Chosen())) return;
        QFileDialog::done(result);
    }

private:
    // Only a reference: the request must outlive the chooser, as the parameter of ChooseFile does.
    const FileDialogRequest& m_request;
};

// The extra child dialog in a row of its own below the file list and the name and type fields;
// only the toolkit's own chooser (not the desktop's native one) can take it.
CWnd* EmbedBelowTheFiles(QFileDialog& dialog, CWnd& host, const std::function<CWnd*(CWnd&)>& embed)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid) return nullptr;
    auto* area = new QWidget(&dialog);
    // The host window is tied to the new area first, so that `embed` has a parent in which to
    // create its controls.
    WndImpl::AttachWidget(&host, area, 0);
    CWnd* extra = embed(host);
    QWidget* child = WidgetOf(extra);
    if (!child) {
        // Detached before the delete, so that the host does not go on referring to a destroyed
        // widget.
        host.Detach();
        delete area;
        return nullptr;
    }
    // The area is given no layout here, so without this minimum the grid could squeeze it below
    // the size of its child.
    area->setMinimumSize(child->size());
    // rowCount() is the index of the first row not yet used, and the area spans all columns of it.
    grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount());
    return extra;
}

// A short text makes a narrow box, whose title the desktop then cuts ("vyn…ce"): the box is at
// least as wide as its title and the title bar's buttons need.
void KeepTitleWhole(QMessageBox& box)
{
    constexpr int kTitleBarButtons = 140;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // In pixels: a title 60 wide asks for a box of at least 200. The spacer below passes this on
    // to the layout as an empty row across all columns.
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class DesktopDialogs : public IDialogService {
public:
    int MessageBox(const MessageBoxRequest& r) override
    {
        QMessageBox box(WidgetOf(CWnd::FromHandle(r.owner)));
        box.setWindowTitle(ToQString(r.caption));
        box.setText(ToQString(r.text));
        switch (r.type & MB_ICONMASK) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        // Pairs each button with the answer it stands for, in the order added; the default button
        // below is picked by that order.
        std::vector<std::pair<QPushButton*, int>> buttons;
        auto add = [&](QMessageBox::StandardButton b, int id) { buttons.emplace_back(box.addButton(b), id); };
        switch (r.type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            add(QMessageBox::Ok, IDOK);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_YESNO:
            add(QMessageBox::Yes, IDYES);
            add(QMessageBox::No, IDNO);
            break;
        case MB_YESNOCANCEL:
            add(QMessageBox::Yes, IDYES);
            add(QMessageBox::No, IDNO);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_RETRYCANCEL:
            add(QMessageBox::Retry, IDRETRY);
            add(QMessageBox::Cancel, IDCANCEL);
            break;
        case MB_ABORTRETRYIGNORE:
            add(QMessageBox::Abort, IDABORT);
            add(QMessageBox::Retry, IDRETRY);
            add(QMessageBox::Ignore, IDIGNORE);
            break;
        default: add(QMessageBox::Ok, IDOK); break;
        }
        // Index 1 is the second button: No for MB_YESNO, Retry for MB_ABORTRETRYIGNORE. The size
        // test covers boxes with a single OK.
        if ((r.type & MB_DEFBUTTON2) && buttons.size() > 1) box.setDefaultButton(buttons[1].first);
        KeepTitleWhole(box);
        box.exec();
        for (const auto& [button, id] : buttons) {
            if (box.clickedButton() == button) return id;
        }
        // Reached when the box closed without one of its added buttons being the clicked one. An
        // MB_OK box then still answers IDOK; others answer IDCANCEL, even those without a Cancel
        // button, such as MB_YESNO.
        return (r.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }

    bool ChooseFile(const FileDialogRequest& r, std::vector<CString>& paths, int& filterIndex) override
    {
        Chooser dialog(r);
        dialog.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(
            r.open ? ((r.flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                   : QFileDialog::AnyFile);
        dialog.setNameFilter(QtFilter(r.filter));
        dialog.setDefaultSuffix(ToQString(r.defaultExt));
        if (!r.initialDir.IsEmpty()) dialog.setDirectory(ToQString(r.initialDir));
        if (!r.fileName.IsEmpty()) dialog.selectFile(ToQString(r.fileName));
        // The toolkit's option is the reverse of the flag: it confirms unless told not to, so a
        // missing OFN_OVERWRITEPROMPT switches the question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(r.flags & OFN_OVERWRITEPROMPT));
        CWnd host;
        CWnd* extra = r.embedExtra ? EmbedBelowTheFiles(dialog, host, r.embedExtra) : nullptr;
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // The extra controls live inside the chooser's widgets, so they are destroyed and the host
        // detached while `dialog` still exists.
        if (extra) extra->DestroyWindow();
        host.Detach();
        if (!accepted) return false;
        paths = dialog.Chosen();
        const QStringList filters = dialog.nameFilters();
        // Counted from 1, so the first filter gives 1; 0 means the selected filter was not in the
        // list.
        filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return !paths.empty();
    }

    // `folder` is both the starting place and the result, and a cancelled chooser leaves it
    // unchanged.
    bool ChooseFolder(HWND owner, const CString& title, CString& folder) override
    {
        const QString chosen =
            QFileDialog::getExistingDirectory(WidgetOf(CWnd::FromHandle(owner)), ToQString(title), ToQString(folder));
        if (chosen.isEmpty()) return false;
        folder = FromQString(chosen);
        return true;
    }

    bool ChooseColour(HWND owner, COLORREF initial, DWORD, COLORREF& chosen) override
    {
        const QColor c = QColorDialog::getColor(ToQColor(initial), WidgetOf(CWnd::FromHandle(owner)));
        // An invalid colour is how the toolkit reports that the user cancelled.
        if (!c.isValid()) return false;
        chosen = FromQColor(c);
        return true;
    }
};

DesktopDialogs g_desktop;
IDialogService* g_service = nullptr;

}  // namespace

namespace vyn::ui {
// Turns pairs of name and patterns split by '|' into the toolkit's form: "Wave|*.wvx;*.csv||"
// becomes "Wave (*.wvx *.csv)", and several filters are joined by ";;". An empty name ends the
// list, as the closing "||" does here, and a last name without patterns is dropped.
QString QtFilter(const CString& filter)
{
    const QStringList parts = ToQString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // A name that shows its patterns already ("Files (*.wvx)", "Files(*.csv)") keeps them once.
        const bool showsPatterns = parts[i].endsWith(QString("(%1)").arg(patterns));
        out << (showsPatterns ? parts[i] : parts[i] + QString(" (%1)").arg(patterns));
    }
    return out.join(";;");
}

// The star goes before the dot because it stands in front of it: "*.wvx", ".wvx" and "wvx" all
// give "wvx".
CString BareExtension(const CString& extension)
{
    CString bare = extension;
    if (bare.Left(1) == "*") bare = bare.Mid(1);
    if (bare.Left(1) == ".") bare = bare.Mid(1);
    return bare;
}

// Returns the service that was in place so a caller can put it back; null restores the desktop's
// dialogs. The pointer is not owned, so the object must live as long as it is installed.
IDialogService* SetDialogService(IDialogService* service) { return std::exchange(g_service, service); }
IDialogService& DialogService() { return g_service ? *g_service : g_desktop; }
}  // namespace vyn::ui

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type)
{
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text ? text : "";
    // A null caption means the application's name, whereas an empty one stays empty.
    request.caption = caption ? CString(caption) : AfxGetAppName();
    request.type = type;
    int answer = IDCANCEL;
    // Shown on the UI thread whoever asks; a worker waits for the answer.
    RunOnUiThread([&] { answer = DialogService().MessageBox(request); });
    return answer;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    // The focus is asked for on the UI thread only; a box requested by a worker has no owner.
    CWnd* focus = IsUiThread() ? CWnd::GetFocus() : nullptr;
    CWnd* owner = focus ? focus->GetTopLevelParent() : nullptr;
    return MessageBox(owner ? owner->m_hWnd : nullptr, text, nullptr, type);
}

int AfxMessageBoxFrom(HINSTANCE module, UINT textId, UINT type)
{
    CString text;
    // When the module has no such string the result is ignored, and the box appears with an empty
    // text.
    LoadStringFrom(module, textId, text);
    return AfxMessageBox(text, type);
}

// Returns a copy made under the lock. Setting a null or empty name brings back the executable's.
CString AfxGetAppName()
{
    std::lock_guard guard(g_nameLock);
    return g_appName.IsEmpty() ? ExecutableName() : g_appName;
}

void AfxSetAppName(LPCTSTR name)
{
    std::lock_guard guard(g_nameLock);
    g_appName = name ? name : "";
}

// ---- CFileDialog ------------------------------------------------------------------------------
CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
{
    m_pParentWnd = parent;
    m_request.open = openFileDialog != FALSE;
    // The chooser adds "." and this to a name typed without an extension.
    m_request.defaultExt = BareExtension(defaultExt ? defaultExt : "");
    m_request.fileName = fileName ? fileName : "";
    m_request.flags = flags;
    m_request.filter = filter ? filter : "";
}

CFileDialog::~CFileDialog() = default;

// The qualified call in the lambda stays with this function; a plain one would enter a derived
// class's override a second time. Without an application yet, the calling thread goes on and
// EnsureApplication sees to it.
INT_PTR CFileDialog::DoModal()
{
    // A worker's dialog runs on the UI thread, which owns every widget; the worker waits for the answer.
    if (vyn::ui::HasApplication() && !vyn::ui::IsUiThread())
        return vyn::ui::CallOnUiThread<INT_PTR>([this] { return CFileDialog::DoModal(); });
    EnsureApplication();
    for (;;) {
        // Each round works on a copy, so the remembered folder and the callbacks do not stick to
        // m_request.
        FileDialogRequest request = m_request;
        // The remembered folder is used only if the caller named none, neither as a folder nor as
        // part of the file name.
        if (request.initialDir.IsEmpty() && request.fileName.Find('/') < 0) {
            std::lock_guard lock(g_nameLock);
            request.initialDir = g_lastFolder;
        }
        request.acceptNames = [this](const std::vector<CString>& paths) { return AcceptNames(paths); };
        if ((request.flags & OFN_ENABLETEMPLATE) && request.extraTemplateId != 0) {
            request.embedExtra = [this](CWnd& host) { return EmbedExtra(host); };
        }
        std::vector<CString> paths;
        int filterIndex = m_request.filterIndex;
        // Tells, after the chooser closes, whether the service already ran AcceptNames. A
        // replacement service may ignore acceptNames; the names are then checked further down, so
        // the default extension and OnFileNameOK are applied once in either case.
        m_namesAccepted = false;
        const bool chosen = DialogService().ChooseFile(request, paths, filterIndex) && !paths.empty();
        if (m_hWnd) DestroyWindow();  // the extra controls go with the chooser
        if (!chosen) return IDCANCEL;
        m_request.filterIndex = filterIndex;
        if (m_namesAccepted || AcceptNames(paths)) {
            std::lock_guard lock(g_nameLock);
            // Taken from m_paths, which AcceptNames has just filled; it cannot be empty here
            // because empty selections have already returned IDCANCEL.
            g_lastFolder = FolderOf(m_paths.front());
            return IDOK;
        }
        m_request.fileName = m_paths.front();  // refused: ask again from the same name
    }
}

CWnd* CFileDialog::EmbedExtra(CWnd& host)
{
    DialogTemplate t;
    // Null tells the chooser to go on without extra controls.
    if (!FindDialog(m_hTemplateModule, m_request.extraTemplateId, t)) return nullptr;
    // The extra controls live inside the chooser whatever style their template names.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) | WS_CHILD | WS_VISIBLE;
    m_nIDTemplate = m_request.extraTemplateId;
    SetResourceModule(m_hTemplateModule);
    // The file dialog object itself becomes the child window holding the extra controls, so a
    // derived class can handle their messages. DoModal destroys that window after each round.
    return CreateIndirect(t, &host) ? this : nullptr;
}

bool CFileDialog::AcceptNames(const std::vector<CString>& paths)
{
    if (paths.empty()) return false;
    // Stored before anything else, since GetFileExt and an overridden OnFileNameOK read the names
    // through m_paths. With the default extension "csv", "/a/run" becomes "/a/run.csv"; a
    // selection of several files is left as it is.
    m_paths = paths;
    // A name without an extension gets the default one, as the system's chooser adds it.
    if (!m_request.defaultExt.IsEmpty() && m_paths.size() == 1 && GetFileExt().IsEmpty()) {
        m_paths[0] += "." + m_request.defaultExt;
    }
    // OnFileNameOK answers the other way round: nonzero refuses the names and keeps the chooser
    // open.
    m_namesAccepted = !OnFileNameOK();
    return m_namesAccepted;
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }

// With several files chosen this is the first one, and the name, extension and folder getters all
// build on it.
CString CFileDialog::GetPathName() const { return m_paths.empty() ? CString() : m_paths.front(); }

CString CFileDialog::GetFileName() const
{
    const CString path = GetPathName();
    // Whichever separator comes last counts. With none, both searches give -1, and Mid(0) returns
    // the whole path.
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    // The last dot decides: "a.tar.gz" has the extension "gz" here and the title "a.tar" in
    // GetFileTitle.
    const int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const CString path = GetPathName();
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash < 0 ? CString() : path.Left(slash);
}

BOOL AfxBrowseForFolder(CWnd* owner, LPCTSTR title, CString& folder)
{
    EnsureApplication();
    return DialogService().ChooseFolder(owner ? owner->m_hWnd : nullptr, title ? title : "", folder) ? TRUE : FALSE;
}

// ---- CColorDialog -----------------------------------------------------------------------------
CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : m_colour(initial),
      m_flags(flags),
      m_parent(parent)
{}
CColorDialog::~CColorDialog() = default;

// Takes the same way to the UI thread as CFileDialog::DoModal. m_colour changes only on IDOK, so a
// cancelled dialog keeps the earlier colour and a repeated one opens with the last choice.
INT_PTR CColorDialog::DoModal()
{
    // A worker's dialog runs on the UI thread, which owns every widget; the worker waits for the answer.
    if (vyn::ui::HasApplication() && !vyn::ui::IsUiThread())
        return vyn::ui::CallOnUiThread<INT_PTR>([this] { return CColorDialog::DoModal(); });
    EnsureApplication();
    COLORREF chosen = m_colour;
    if (!DialogService().ChooseColour(m_parent ? m_parent->m_hWnd : nullptr, m_colour, m_flags, chosen))
        return IDCANCEL;
    m_colour = chosen;
    return IDOK;
}
