/*
 * Checks events, mutexes, critical sections and waits on one or several handles by driving them
 * from the test thread and short-lived helper threads, then reading the wait results. Tests with a
 * Handles object hand it their events, mutexes and thread handles to close at scope end. Zero
 * time-outs probe a state without blocking, short ones show that a wait does not complete, and the
 * long limit bounds waits that must succeed. One test runs in a forked child under a system-call
 * filter, and the last installs a callback that this thread runs while it waits.
 */
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/LastError.h"
#include "platform/core/Sync.h"
#include "platform/core/Thread.h"

namespace {

constexpr DWORD kWaitLimitMs = 10000;  // only reached when the code under test is broken

// Closes its handles when the test scope ends, also when a failed ASSERT returns early. Tests
// declare it first, so it is destroyed after the locals declared below it.
struct Handles {
    std::vector<HANDLE> list;
    // The handle comes back unchanged so that a create call can be wrapped in place. A null result
    // is recorded too.
    HANDLE Add(HANDLE h)
    {
        list.push_back(h);
        return h;
    }
    ~Handles()
    {
        for (HANDLE h : list)
            CloseHandle(h);
    }
};

TEST(Event, ManualStaysSetAutoReleasesOneWaitAndResetClears)
{
    Handles h;
    HANDLE manual = h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE automatic = h.Add(CreateEvent(nullptr, FALSE, TRUE, nullptr));  // initially set
    ASSERT_TRUE(manual && automatic);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);

    // The initial set state satisfies this wait, which also clears it, so the next wait has
    // nothing to take.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT);
    // A set that is reset before anyone waits leaves no trace for a later wait.
    SetEvent(automatic);
    ResetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetSetWakesExactlyOneOfTwoWaiters)
{
    Handles h;
    HANDLE event = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    auto waiter = [&] {
        if (WaitForSingleObject(event, kWaitLimitMs) == WAIT_OBJECT_0) ++woken;
    };
    std::thread a(waiter), b(waiter);
    // Gives both threads time to be asleep in the wait. A late one does no harm: the event stays
    // set until one wait takes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SetEvent(event);
    // Leaves time for a wrongly released second waiter to be counted before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken.load(), 1);
    // Releases the waiter that is left. Without this set it would run into the time limit and the
    // count would stay at 1.
    SetEvent(event);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(WaitMultiple, AnyGivesTheLowestSignalledIndexAndAllTakesNothingUntilAllAreSet)
{
    Handles h;
    // Events 0 and 1 are auto-reset and event 2 is manual, so the checks below can tell a consumed
    // event from one that merely was set.
    HANDLE events[3] = {h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
                        h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr)),
                        h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr))};
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
    // Event 2 is set before event 1, so the result 1 shows that the index decides and not the
    // order of setting.
    SetEvent(events[2]);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);  // 1 was consumed

    // Wait for all: event 1 is set but 0 is not, so nothing may be consumed.
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);  // still set after the failed wait
    SetEvent(events[1]);
    SetEvent(events[0]);
    // Event 2 is still set from the first part, so setting 0 and 1 completes the group. A wait for
    // all reports plain WAIT_OBJECT_0, with no index added.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);   // auto-reset ones consumed
    EXPECT_EQ(WaitForSingleObject(events[2], 0), WAIT_OBJECT_0);  // manual one stays set
}

// The thread's end is itself the signal. The short sleep lets the waiter fall asleep first, so
// that a real wake is tested and not just a check on entry.
DWORD SleepThenEnd(LPVOID)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 0;
}

TEST(WaitMultiple, WakesPromptlyWhenAThreadEndsOrAnotherThreadSets)
{
    Handles h;
    HANDLE idle = h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    HANDLE thread = h.Add(CreateThread(nullptr, 0, SleepThenEnd, nullptr, 0, nullptr));
    HANDLE both[2] = {idle, thread};
    const auto start = std::chrono::steady_clock::now();
    // Nothing has set idle yet, so only the ended thread at index 1 can satisfy this wait.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kWaitLimitMs), WAIT_OBJECT_0 + 1);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SetEvent(idle);
    });
    // The ended thread's handle stays signalled, so this wait for all lacks only idle, which the
    // setter supplies after 30 ms.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, kWaitLimitMs), WAIT_OBJECT_0);
    setter.join();
    // The two sleeps add up to about 60 ms. The 2 second bound, well under the 10 second limit,
    // catches a wake that comes but comes late.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Where a system-call filter refuses the call that sleeps on several words (EPERM, as the
// filters of older container runtimes do), a wait for several objects must still sleep, not spin.
TEST(WaitMultiple, SleepsWhenTheSystemRefusesTheWaitOnSeveralWords)
{
    constexpr DWORD kWaitMs = 200;
    constexpr long kFutexWaitv = 449;
    // An installed filter cannot be removed from a process, so it goes into a child and the other
    // tests keep their system calls.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Loads the number of the system call and compares it. A match falls through to the EPERM
        // result, and anything else skips one instruction to the allowing one.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFutexWaitv, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // Without extra privileges the kernel takes a filter only after no-new-privileges is set,
        // so that call comes first. Exit code 2 tells the parent to skip the test.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            _exit(2);
        }
        const HANDLE both[2] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
        timespec before{}, after{};
        // Measures the CPU time of this thread and not elapsed time: a sleeping wait uses almost
        // none of its 200 ms, while a spinning one uses nearly all of it.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const DWORD result = WaitForMultipleObjects(2, both, FALSE, kWaitMs);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        // Passes below 100 ms of CPU time, half the wait, and only if the wait really timed out.
        _exit(result == WAIT_TIMEOUT && cpuMs < kWaitMs / 2 ? 0 : 1);  // no test-framework exit handlers
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this system allows no system-call filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);  // 1: it spun, or did not time out
}

// A wait for all that cannot complete gives back what it took; other threads must never see
// the moment between: neither a set event that looks unset nor a reset that is undone.
TEST(WaitMultiple, AWaitForAllThatFailsIsInvisibleToOtherThreads)
{
    Handles h;
    HANDLE event = h.Add(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    HANDLE never = h.Add(CreateEvent(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> stop{false};
    // Since never stays unset, each of these waits must fail. The zero time-out makes them follow
    // each other quickly and so overlap the loop below as often as possible.
    std::thread waiter([&] {
        const HANDLE both[2] = {event, never};
        while (!stop)
            EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
    });
    int seenUnset = 0, resetUndone = 0;
    constexpr int kRounds = 5000;
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(event);
        // Only this thread may successfully take the event, so a time-out here means that the
        // failing wait held it for a moment.
        if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0) ++seenUnset;
        SetEvent(event);
        ResetEvent(event);
        // If the failing wait had taken the event before the reset and given it back afterwards,
        // the event would be set again here.
        if (WaitForSingleObject(event, 0) != WAIT_TIMEOUT) ++resetUndone;
    }
    // Must precede the join, as the waiter loops until it sees the flag.
    stop = true;
    waiter.join();
    EXPECT_EQ(seenUnset, 0);
    EXPECT_EQ(resetUndone, 0);
}

TEST(WaitMultiple, BadArgumentsFail)
{
    Handles h;
    HANDLE event = h.Add(CreateEvent(nullptr, TRUE, TRUE, nullptr));
    HANDLE twice[2] = {event, event};
    HANDLE withBad[2] = {event, reinterpret_cast<HANDLE>(0x12345)};
    // Each row gives the arguments and the error they must produce. The row with the oversized
    // count still passes an array of two, so the count has to be refused before the handles are
    // read.
    struct Case {
        DWORD count;
        HANDLE* handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {0, twice, FALSE, ERROR_INVALID_PARAMETER},
        {MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, ERROR_INVALID_PARAMETER},
        {2, twice, TRUE, ERROR_INVALID_PARAMETER},  // the same object twice in a wait for all
        {2, withBad, FALSE, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Clears the error so that one left by the previous row cannot pass for this row's.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // allowed in a wait for any
}

TEST(Mutex, RecursiveForTheOwnerAndExclusiveForOthers)
{
    Handles h;
    // The second argument makes the creating thread the owner at once, with a count of 1.
    HANDLE mutex = h.Add(CreateMutex(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2

    // Waits on a fresh thread, because a wait on the test thread would only raise the owner's
    // count. It releases what it took, so that the thread does not end as owner and leave the
    // mutex abandoned.
    auto otherThreadWait = [&](DWORD ms) {
        DWORD result = 0;
        std::thread other([&] {
            result = WaitForSingleObject(mutex, ms);
            if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
        });
        other.join();
        return result;
    };
    EXPECT_EQ(otherThreadWait(10), WAIT_TIMEOUT);
    std::thread notOwner([&] {
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    });
    notOwner.join();
    // The count is 2, so this release leaves the mutex owned and the next one frees it. A third,
    // at the end, fails because this thread no longer owns it.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherThreadWait(10), WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherThreadWait(0), WAIT_OBJECT_0);
    EXPECT_FALSE(ReleaseMutex(mutex));
}

TEST(Mutex, OwnerThreadEndingAbandonsItToTheNextWaiter)
{
    Handles h;
    HANDLE mutex = h.Add(CreateMutex(nullptr, FALSE, nullptr));
    // The thread takes the mutex and ends without releasing it.
    std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
    owner.join();
    // WAIT_ABANDONED still grants ownership: the other thread below times out, and the release by
    // this thread succeeds.
    EXPECT_EQ(WaitForSingleObject(mutex, kWaitLimitMs), WAIT_ABANDONED);
    std::thread other([&] { EXPECT_EQ(WaitForSingleObject(mutex, 10), WAIT_TIMEOUT); });
    other.join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // usable as usual again
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(CriticalSection, RecursiveAndExcludesOtherThreads)
{
    CCriticalSection section;
    // Deliberately not atomic: two threads adding 20000 each reach 40000 reliably only if the
    // section keeps them apart.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CSingleLock lock(&section, TRUE);
            EnterCriticalSection(section);  // recursive entry by the owner
            ++counter;
            // Undoes only the inner entry. The section stays held until the lock object goes at
            // the end of the pass.
            LeaveCriticalSection(section);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);

    // Without the second argument the lock object starts out unlocked and takes the section only
    // on Lock().
    CSingleLock lock(&section);
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.Lock());
    // Has to run on another thread, since the owner's own attempt would succeed as a recursive
    // entry.
    std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(section)); });
    other.join();
    lock.Unlock();
    std::thread after([&] {
        EXPECT_TRUE(TryEnterCriticalSection(section));
        LeaveCriticalSection(section);
    });
    after.join();
}

// A worker that "sends" to the waiting thread: it queues a request and blocks until the
// waiting thread has served it, as a cross-thread window message send does.
struct SendChannel {
    // Guards pending. Send lets go of it before it blocks, as Serve needs it to answer; holding it
    // through the wait would deadlock the two.
    std::mutex lock;
    bool pending = false;
    HANDLE served = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~SendChannel() { CloseHandle(served); }
    void Send()
    {
        {
            std::lock_guard guard(lock);
            pending = true;
        }
        WaitForSingleObject(served, kWaitLimitMs);
    }
    void Serve()
    {
        std::lock_guard guard(lock);
        // The pump also calls this when nothing is queued. Setting served then would let a later
        // Send return before it was served.
        if (pending) {
            pending = false;
            SetEvent(served);
        }
    }
};

TEST(WaitPump, AWaitingThreadKeepsServingSendsOfTheThreadItWaitsFor)
{
    SendChannel channel;
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CCriticalSection section;
    std::thread worker([&] {
        // Held across the send, so that the section cannot be had until the main thread has served
        // the request.
        CSingleLock hold(&section, TRUE);
        channel.Send();  // blocks until the main thread serves it
        SetEvent(done);
        hold.Unlock();
    });
    int pumped = 0;
    // Installed before the first wait, because the worker can finish its send only through this
    // callback.
    SetThreadWaitPump([&] {
        ++pumped;
        channel.Serve();
    });
    // Without the pump both of these would wait for a worker that waits for us.
    EXPECT_EQ(WaitForSingleObject(done, kWaitLimitMs), WAIT_OBJECT_0);
    // The worker sets done before it unlocks, so the section may still be held here and entering
    // it may have to wait as well.
    EnterCriticalSection(section);
    LeaveCriticalSection(section);
    worker.join();

    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Only the calls made during the 60 ms wait below are to count.
    const int before = pumped;
    EXPECT_EQ(WaitForMultipleObjects(1, &never, FALSE, 60), WAIT_TIMEOUT);
    EXPECT_GE(pumped - before, 3);  // about every kWaitPumpIntervalMs
    // Installing an empty pump hands back the previous one, which must be the one set above. It
    // has to go before the locals it captured by reference do.
    EXPECT_TRUE(static_cast<bool>(SetThreadWaitPump({})));
    CloseHandle(never);
    CloseHandle(done);
}

}  // namespace
