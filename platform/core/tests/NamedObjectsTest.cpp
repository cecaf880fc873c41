#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/LastError.h"
#include "platform/core/NamedObjects.h"
#include "platform/core/Sync.h"

namespace {

constexpr DWORD kLongWaitMs = 10000;  // only reached when the code under test is broken

// Names unique to this test process: several test runs may share the machine and the user.
std::string UniqueName(const char* stem) { return std::string("vynTest-") + stem + "-" + std::to_string(getpid()); }

// A child process with a pipe each way to step it through a scenario.
class Child {
public:
    explicit Child(const std::function<int(Child&)>& body)
    {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            close(toParent[0]);
            m_in = toChild[0];
            m_out = toParent[1];
            _exit(body(*this));  // no test-framework or sanitizer exit handlers in the child
        }
        close(toChild[0]);
        close(toParent[1]);
        m_out = toChild[1];
        m_in = toParent[0];
    }
    ~Child()
    {
        close(m_in);
        close(m_out);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    void Signal() { (void)!write(m_out, "x", 1); }
    bool AwaitSignal()
    {
        char c;
        return read(m_in, &c, 1) == 1;
    }
    // The child's exit code, or 128 + signal.
    int Join()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
};

TEST(NamedObjects, SecondOpenReportsAlreadyExistsAndTheNameVanishesWithTheLastHandle)
{
    const std::string name = UniqueName("event");
    HANDLE first = CreateEvent(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateEvent(nullptr, FALSE, TRUE, name.c_str());  // kind and state of the first stay
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    bool existed = false;
    HANDLE third = CreateNamedEvent(name.c_str(), false, false, &existed);
    EXPECT_TRUE(existed);

    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(third, 0), WAIT_OBJECT_0);  // manual reset, as created
    for (HANDLE h : {first, second, third})
        CloseHandle(h);

    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE again = CreateNamedEvent(name.c_str(), true, false, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    CloseHandle(again);
}

TEST(NamedObjects, MutexOfAProcessThatDiesIsAbandonedToTheWaiter)
{
    struct Case {
        const char* how;
        bool crash;
        bool amongOthers;  // waited for together with another object
    };
    for (const Case& c : {Case{"exit", false, false}, Case{"crash", true, false}, Case{"crash-multi", true, true}}) {
        SCOPED_TRACE(c.how);
        const std::string name = UniqueName(c.how);
        Child child([&](Child& self) {
            HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
            if (!mutex || GetLastError() != ERROR_SUCCESS) return 1;
            self.Signal();
            self.AwaitSignal();
            if (c.crash) kill(getpid(), SIGKILL);
            return 0;  // ends without releasing the mutex
        });
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.AwaitSignal());
        HANDLE mutex = CreateMutex(nullptr, FALSE, name.c_str());
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);

        child.Signal();
        if (c.amongOthers) {
            HANDLE idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
            HANDLE both[2] = {idle, mutex};
            EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLongWaitMs), WAIT_ABANDONED_0 + 1);
            CloseHandle(idle);
        } else {
            EXPECT_EQ(WaitForSingleObject(mutex, kLongWaitMs), WAIT_ABANDONED);
        }
        std::thread other([&] { EXPECT_EQ(WaitForSingleObject(mutex, 10), WAIT_TIMEOUT); });
        other.join();
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive for us, its owner now
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(child.Join(), c.crash ? 128 + SIGKILL : 0);
        CloseHandle(mutex);
    }
}

// Ownership belongs to the thread, not to a handle: closing every handle while owning the
// mutex keeps it owned, and a handle opened again by name releases it.
TEST(NamedObjects, AMutexOwnedWhileItsHandlesCloseIsReleasedThroughANewHandle)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer knows a lock by its address, and this one is mapped twice";
#endif
    // The first hold outlives the handles and keeps the name in this process: a new name per run.
    static int run = 0;
    const std::string name = UniqueName("reopen") + "-" + std::to_string(++run);
    HANDLE first = CreateMutex(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    CloseHandle(first);
    HANDLE again = CreateMutex(nullptr, FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(again));
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(again));
    }).join();
    CloseHandle(again);
}

TEST(NamedObjects, EventSetByAnotherProcessWakesAWaitForSeveralObjects)
{
    const std::string name = UniqueName("cross");
    Child child([&](Child& self) {
        self.AwaitSignal();
        HANDLE event = OpenEvent(EVENT_MODIFY_STATE, FALSE, name.c_str());
        if (!event) return 1;
        SetEvent(event);
        self.AwaitSignal();
        return 0;
    });
    ASSERT_TRUE(child.Started());
    HANDLE local = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE named = CreateEvent(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(named, nullptr);
    child.Signal();
    HANDLE both[2] = {local, named};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLongWaitMs), WAIT_OBJECT_0 + 1);
    child.Signal();
    EXPECT_EQ(child.Join(), 0);
    CloseHandle(local);
    CloseHandle(named);
}

TEST(NamedObjects, SharedMemoryIsSeenByBothProcessesAndALeftoverOfACrashIsNew)
{
    const std::string name = UniqueName("memory");
    constexpr DWORD kSize = 0x50000;
    Child child([&](Child& self) {
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
        if (!mapping || GetLastError() != ERROR_SUCCESS) return 1;
        auto* bytes = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        std::strcpy(bytes + kSize - 16, "from child");
        self.Signal();
        self.AwaitSignal();
        if (std::strcmp(bytes, "from parent") != 0) return 2;
        kill(getpid(), SIGKILL);  // dies holding the mapping
        return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.AwaitSignal());
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    auto* bytes = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes + kSize - 16, "from child");
    std::strcpy(bytes, "from parent");
    child.Signal();
    EXPECT_EQ(child.Join(), 128 + SIGKILL);

    // Bigger than the existing object: refused rather than handed out too short.
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize + 1, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(mapping);
    EXPECT_STREQ(bytes, "from parent");  // the view keeps the memory after its handle closed
    EXPECT_TRUE(UnmapViewOfFile(bytes));
    EXPECT_FALSE(UnmapViewOfFile(bytes));

    // A child that creates the name and crashes leaves a file nobody holds: the next creator
    // gets a new, zeroed object.
    Child crasher([&](Child& self) {
        HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, name.c_str());
        if (!m) return 1;
        std::strcpy(static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0)), "stale");
        self.Signal();
        kill(getpid(), SIGKILL);
        return 0;
    });
    ASSERT_TRUE(crasher.AwaitSignal());
    EXPECT_EQ(crasher.Join(), 128 + SIGKILL);
    bool existed = true;
    HANDLE fresh = CreateNamedMapping(name.c_str(), kSize, &existed);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(existed);
    auto* freshBytes = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    EXPECT_EQ(freshBytes[0], 0);
    UnmapViewOfFile(freshBytes);
    CloseHandle(fresh);
}

TEST(NamedObjects, NamesCannotReachPathsAndStayDistinct)
{
    const std::string base = UniqueName("names");
    const std::string names[] = {
        base + "/../../../tmp/escape", base + "a b",         base + "a_b", base + "a_20b", base + "\\Global\\x",
        base + std::string(1000, 'L'), base + "\xE4\xB8\xAD"};
    std::vector<HANDLE> events;
    for (const std::string& name : names) {
        HANDLE event = CreateEvent(nullptr, TRUE, FALSE, name.c_str());
        ASSERT_NE(event, nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << name;  // no two names met the same object
        events.push_back(event);
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/escape"));
    const std::string prefix = "vyn-" + std::to_string(geteuid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string file = entry.path().filename().string();
        if (file.find("vynTest-names-" + std::to_string(getpid())) == std::string::npos) continue;
        EXPECT_EQ(file.rfind(prefix, 0), 0u) << file;
        EXPECT_EQ(file.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-"),
                  std::string::npos)
            << file;
    }
    for (HANDLE event : events)
        CloseHandle(event);
}

// The file of a named event, as the test main's scope places it.
std::string EventFile(const std::string& name)
{
    const char* scope = std::getenv(kNamedObjectScopeVariable);
    const std::string scopePart = scope && *scope ? "N" + std::string(scope) + "-" : "";
    return "/dev/shm/vyn-" + std::to_string(geteuid()) + "-" + scopePart + "e-N" + name;
}

TEST(NamedObjects, AFilePlantedWithAccessForOthersIsRefused)
{
    const std::string name = UniqueName("planted");
    const std::string path = EventFile(name);
    const int fd = open(path.c_str(), O_CREAT | O_RDWR | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0666);
    close(fd);
    EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    unlink(path.c_str());
}

// Processes meet by name only within one scope; the test main gives each test process its own,
// so that test runs in parallel never share the fixed names of the code under test.
TEST(NamedObjects, OnlyProcessesOfOneScopeMeet)
{
    ASSERT_NE(std::getenv(kNamedObjectScopeVariable), nullptr) << "the test main sets a scope";
    const std::string name = UniqueName("scoped");
    HANDLE mine = CreateEvent(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(std::filesystem::exists(EventFile(name)));

    // Exit code: 1 when the child met this process's event, 0 when its own was new.
    const auto openIn = [&](const char* scope) {
        Child child([&](Child&) {
            if (scope)
                setenv(kNamedObjectScopeVariable, scope, 1);
            else
                unsetenv(kNamedObjectScopeVariable);
            bool existed = false;
            HANDLE event = CreateNamedEvent(name.c_str(), true, false, &existed);
            if (!event) return 2;
            CloseHandle(event);
            return existed ? 1 : 0;
        });
        return child.Join();
    };
    const std::string other = "other-" + std::to_string(getpid());
    EXPECT_EQ(openIn(other.c_str()), 0) << "another scope";
    EXPECT_EQ(openIn(nullptr), 0) << "no scope: the user's names";
    EXPECT_EQ(openIn(std::getenv(kNamedObjectScopeVariable)), 1) << "the same scope";
    CloseHandle(mine);
}

}  // namespace
