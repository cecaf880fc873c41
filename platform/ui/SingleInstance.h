#pragma once
// The single-instance rule: the first start claims the name; a later start finds it, hands it its
// command line and is told to end. The first one's window then gets ShowMessage(), whose default
// handling restores it and brings it to the front, and the arguments handler (on the UI thread)
// gets the later start's arguments, e.g. a file to open.
//
// The arguments travel over a local socket in the user's private temporary folder; only a process
// of the same user can connect, and what arrives is limited in size and count.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/CWnd.h"

class PLATFORM_API CSingleInstance {
public:
    static constexpr size_t kMaxForwardedBytes = 64 * 1024;
    static constexpr size_t kMaxForwardedArguments = 256;
    using ArgumentsHandler = std::function<void(const std::vector<CString>& arguments)>;

    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;
    // TRUE: this is the first instance. FALSE: another runs (it was handed `arguments` and asked
    // to come forward).
    BOOL Claim(LPCTSTR name, const std::vector<CString>& arguments = {});
    void SetWindow(CWnd* wnd);
    void SetArgumentsHandler(ArgumentsHandler handler);
    // Registered "<name>.ShowInstance" of the name the program claimed (0 before it claimed one).
    static UINT ShowMessage();

private:
    void Watch();
    void Serve(int connection);
    HANDLE m_mutex = nullptr;
    int m_listener = -1;
    int m_stopSignal = -1;  // written once at the end: wakes the watcher so it stops at once
    CString m_socketPath;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_stop{false};
    std::mutex m_handlerLock;
    ArgumentsHandler m_handler;
    std::thread m_watcher;
};
