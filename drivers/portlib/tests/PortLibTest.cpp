// The port library as the drivers import it: loaded by file name, bound by its exported names,
// each file with a path table of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "drivers/gen1/common/InterfaceClass.h"
#include "drivers/sim/QX5200Model.h"
#include "platform/core/Guid.h"

namespace {

struct PortLibrary {
    explicit PortLibrary(const char* name)
    {
        handle = dlopen((std::string(VYN_HARDWARE_DIR) + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        initialize = reinterpret_cast<decltype(initialize)>(dlsym(handle, "_Z19InitializeInterfacePK4GUID"));
        initializeOfModel =
            reinterpret_cast<decltype(initializeOfModel)>(dlsym(handle, "_Z26InitializeInterfaceOfModelPK4GUIDPKc"));
        open = reinterpret_cast<decltype(open)>(dlsym(handle, "_Z8OpenPortiPcj"));
        read = reinterpret_cast<decltype(read)>(dlsym(handle, "_Z8ReadPortiiPvjPjj"));
        write = reinterpret_cast<decltype(write)>(dlsym(handle, "_Z9WritePortiiPvjPjj"));
    }
    ~PortLibrary()
    {
        if (handle) dlclose(handle);
    }
    bool Loaded() const { return handle && initialize && initializeOfModel && open && read && write; }
    // Identification command: a packet on pipe 1, its reply read back on pipe 1.
    bool Identify(int device, BYTE* identity)
    {
        BYTE packet[32] = {0x02, 0xFD};
        BYTE reply[64] = {};
        DWORD n = 0;
        if (!write(device, 1, packet, 32, &n, 1000) || n != 32 || !read(device, 1, reply, 64, &n, 1000)) return false;
        *identity = reply[9];
        return n == 64;
    }

    void* handle = nullptr;
    void (*initialize)(const GUID*) = nullptr;
    void (*initializeOfModel)(const GUID*, const char*) = nullptr;
    HANDLE (*open)(int, char*, DWORD) = nullptr;
    int (*read)(int, int, void*, DWORD, DWORD*, DWORD) = nullptr;
    int (*write)(int, int, void*, DWORD, DWORD*, DWORD) = nullptr;
};

const GUID kFamily = gen1::kQX5200InterfaceClass;
const GUID kOther = gen1::kQX4100InterfaceClass;

class PortLibTest : public ::testing::Test {
protected:
    void SetUp() override { CSimUsbBus::Instance().SetActive(true); }
    void TearDown() override { CSimUsbBus::Instance().DetachAll(); }
};

TEST_F(PortLibTest, NoAnalyzerThenTwoInEnumerationOrder)
{
    PortLibrary port("W5532");
    ASSERT_TRUE(port.Loaded());
    port.initialize(&kFamily);
    char pipe[] = "PIPE01";
    EXPECT_EQ(port.open(0, pipe, 0), reinterpret_cast<HANDLE>(-1));
    BYTE buffer[64];
    DWORD n = 99;
    EXPECT_EQ(port.read(0, 1, buffer, 64, &n, 1000), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(port.open(8, pipe, 0), reinterpret_cast<HANDLE>(-1));
    EXPECT_EQ(port.open(-1, pipe, 0), reinterpret_cast<HANDLE>(-1));

    // an empty slot enumerates again on the next open; index 1 first fills both slots
    // the bus orders by path: "sim-QX5332-0" comes before "sim-QX5532-0"
    auto second = vynsim::CQX5200Model::Attach("QX5532", 0);
    auto first = vynsim::CQX5200Model::Attach("QX5332", 0);
    BYTE identity = 0;
    ASSERT_TRUE(port.Identify(1, &identity));
    EXPECT_EQ(identity, 0x0B);
    ASSERT_TRUE(port.Identify(0, &identity));
    EXPECT_EQ(identity, 0x0A);

    // a read the device never answers fails, with nothing transferred
    EXPECT_EQ(port.read(0, 1, buffer, 64, &n, 1000), 0);
    EXPECT_EQ(n, 0u);

    // another interface class forgets the stored paths
    port.initialize(&kOther);
    EXPECT_FALSE(port.Identify(0, &identity));
}

TEST_F(PortLibTest, EachFileKeepsItsOwnPathTable)
{
    auto analyzer = vynsim::CQX5200Model::Attach("QX5532", 0);
    PortLibrary a("W5532");
    PortLibrary b("W5332");
    ASSERT_TRUE(a.Loaded() && b.Loaded());
    a.initialize(&kFamily);
    b.initialize(&kOther);
    BYTE identity = 0;
    EXPECT_TRUE(a.Identify(0, &identity));
    EXPECT_FALSE(b.Identify(0, &identity));
}

// Models that share an interface class: a driver that names its model sees only analyzers of that
// model, whichever the bus lists first; without a model every analyzer of the class is its.
TEST_F(PortLibTest, ADriverOfOneModelSeesOnlyItsModelsAnalyzers)
{
    auto listedFirst = vynsim::CQX5200Model::Attach("QX5332", 0);  // "sim-QX5332-0" before "sim-QX5532-0"
    auto own = vynsim::CQX5200Model::Attach("QX5532", 0);
    PortLibrary port("W5532");
    ASSERT_TRUE(port.Loaded());
    BYTE identity = 0;
    port.initializeOfModel(&kFamily, "QX5532");
    ASSERT_TRUE(port.Identify(0, &identity));
    EXPECT_EQ(identity, 0x0B);
    EXPECT_FALSE(port.Identify(1, &identity));
    port.initialize(&kFamily);
    ASSERT_TRUE(port.Identify(0, &identity));
    EXPECT_EQ(identity, 0x0A);
}

TEST_F(PortLibTest, UnpluggedAnalyzerFailsItsTransfers)
{
    PortLibrary port("W5632");
    port.initialize(&kFamily);
    auto analyzer = vynsim::CQX5200Model::Attach("QX5632", 0);
    BYTE identity = 0;
    ASSERT_TRUE(port.Identify(0, &identity));
    CSimUsbBus::Instance().Detach(analyzer->DevicePath());
    EXPECT_FALSE(port.Identify(0, &identity));
}

}  // namespace
