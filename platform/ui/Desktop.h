#pragma once
// Desktop services of the main window: files dropped on it, and one running instance.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/ui/CWnd.h"

struct HDROP__;
using HDROP = HDROP__*;

// Files dropped on a window that accepts them arrive as WM_DROPFILES with an HDROP.
PLATFORM_API void DragAcceptFiles(CWnd* wnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. Otherwise copies the name (UTF-8) and returns its length.
PLATFORM_API UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
PLATFORM_API BOOL DragQueryPoint(HDROP drop, POINT* point);
PLATFORM_API void DragFinish(HDROP drop);

// The single-instance rule: the first start claims the name; a later start finds it, asks it to
// come forward and is told to end. The first one's window then gets `kShowMessage`, whose default
// handling restores it and brings it to the front.
class PLATFORM_API CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;
    // TRUE: this is the first instance. FALSE: another runs (and was asked to come forward).
    BOOL Claim(LPCTSTR name);
    void SetWindow(CWnd* wnd);
    // Registered "<name>.ShowInstance" of the name the program claimed (0 before it claimed one).
    static UINT ShowMessage();

private:
    void Watch();
    HANDLE m_mutex = nullptr;
    HANDLE m_event = nullptr;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};
