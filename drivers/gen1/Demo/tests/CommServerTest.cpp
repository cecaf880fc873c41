// The command server: the first object to start serves, a second object of the same name is
// served by it, takes over when the first closes, and the framed protocol runs through it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CommServer.h"
#include "Registers.h"
#include "ServerLink.h"
#include "drivers/gen1/Demo/tests/Qxk4164CommDevice.h"

namespace {
using namespace demo;

// The process id keeps parallel runs apart. A name made before a fork is the same in parent and
// child.
std::string UniqueName(const char* what) { return std::string("QXKTEST_") + what + "_" + std::to_string(getpid()); }

// Every device the factory makes shares the one model, so a test can read the model's counters
// while the server owns the device.
CCommServer::DeviceFactory SimDevice(std::shared_ptr<sim::CQxk4164Model> model)
{
    return [model] { return std::make_unique<sim::CQxk4164Device>(model); };
}

// Waits at most 300 x 10 ms = 3 s, about 30 takeover attempts, and returns false if the object
// still isn't serving.
bool WaitUntilServing(const CCommServer& s)
{
    // The takeover retries every 100 ms; allow a generous bound for a loaded machine.
    for (int i = 0; i < 300 && !s.Serving(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return s.Serving();
}

// Each object has its own model, so the exchange counters show whose device handled a request.
TEST(DemoCommServer, SecondClientIsServedAndTakesOver)
{
    auto first = std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{});
    auto second = std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{});
    const std::string name = UniqueName("takeover");
    CCommServer a(SimDevice(first)), b(SimDevice(second));
    ASSERT_EQ(a.Create(name), 0u);
    ASSERT_EQ(b.Create(name), 0u);

    char paths[kMaxDevices][kPathChars] = {};
    // Create alone starts no serving thread. This first request does, and it comes before any call
    // on b so that a gets the name.
    ASSERT_EQ(a.Enumerate(paths), 1);
    EXPECT_STREQ(paths[0], sim::CQxk4164Device::kPath);
    ASSERT_TRUE(WaitUntilServing(a));

    char path[kPathChars] = {};
    int index = 0;
    EXPECT_EQ(b.Open(&index, path), 512u << 16 | 64) << "served by the first object's thread";
    EXPECT_FALSE(b.Serving());
    CServerExchange viaB(b);
    // The generator yields 11, 22, 33 and so on, wrapping at 256, which keeps the run repeatable.
    CFramedLink link(viaB, 512, [n = uint8_t(0)]() mutable { return n += 11; });
    uint8_t code[4] = {};
    ASSERT_EQ(link.Transact(code, kModeRead, kRegModelCode, 4), kTransactOk);
    EXPECT_EQ(first->exchanges, 1);

    // The first closes: the second becomes the server and must open the device again.
    EXPECT_EQ(a.Close(), 1);
    ASSERT_TRUE(WaitUntilServing(b));
    EXPECT_NE(link.Transact(code, kModeRead, kRegModelCode, 4), kTransactOk) << "not opened on the new server";
    EXPECT_NE(b.Open(&index, path), 0u);
    ASSERT_EQ(link.Transact(code, kModeRead, kRegModelCode, 4), kTransactOk);
    // Still one exchange: the attempt before Open never reached the second device.
    EXPECT_EQ(second->exchanges, 1);
}

TEST(DemoCommServer, KillingTheServingProcessLetsTheOtherTakeOver)
{
    const std::string name = UniqueName("killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child builds its server after the fork, because threads are not carried across one.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: serves the name until it is killed.
        CCommServer server(SimDevice(std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{})));
        char paths[kMaxDevices][kPathChars] = {};
        // _exit leaves at once, without running the parent's test framework or exit handlers in
        // the child.
        if (server.Create(name) != 0 || server.Enumerate(paths) != 1 || !WaitUntilServing(server)) _exit(1);
        const char one = 1;
        // Sent only once the child serves, so the parent's client cannot win the name first.
        if (write(ready[1], &one, 1) != 1) _exit(1);
        for (;;)
            pause();
    }
    char signal = 0;
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    close(ready[0]);
    close(ready[1]);

    auto mine = std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{});
    CCommServer client(SimDevice(mine));
    ASSERT_EQ(client.Create(name), 0u);
    char path[kPathChars] = {};
    int index = 0;
    EXPECT_NE(client.Open(&index, path), 0u) << "served by the other process";
    EXPECT_FALSE(client.Serving());

    // SIGKILL cannot be caught, so the child runs no Close or destructor, and the takeover has to
    // work from the process's end alone.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(WaitUntilServing(client));
    // The opened state died with the child, so the device is opened again, this time on this
    // process's model.
    EXPECT_NE(client.Open(&index, path), 0u);
    CServerExchange via(client);
    CFramedLink link(via, 512, [n = uint8_t(0)]() mutable { return n += 7; });
    uint8_t code[4] = {};
    ASSERT_EQ(link.Transact(code, kModeRead, kRegModelCode, 4), kTransactOk);
    EXPECT_EQ(mine->exchanges, 1) << "now served by this process";
}

// A refused name leaves the object usable: after an empty, an overlong and a control-character
// name, the same object accepts a good one.
TEST(DemoCommServer, NamesAreBoundedAndRequestsNeedAThread)
{
    CCommServer s(SimDevice(std::make_shared<sim::CQxk4164Model>(sim::CQxk4164Model::Config{})));
    EXPECT_NE(s.Create(""), 0u);
    EXPECT_NE(s.Create(std::string(300, 'A')), 0u);
    EXPECT_NE(s.Create("bad\x01name"), 0u);
    ASSERT_EQ(s.Create(UniqueName("bounded")), 0u);
    uint8_t buffer[8];
    uint32_t count = 0;
    EXPECT_FALSE(s.Read(1, buffer, sizeof buffer, &count, 10)) << "no thread started yet";
    // Close reports 1 even though no thread was ever started.
    EXPECT_EQ(s.Close(), 1);
}

}  // namespace
