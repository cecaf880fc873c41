#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/DynamicLibrary.h"
#include "platform/core/LastError.h"

namespace {

using AddFunction = int (*)(int, int);

TEST(DynamicLibrary, LoadsLocallyFindsSymbolsAndCountsLoads)
{
    HMODULE module = LoadLibrary(VYN_CORE_TEST_LIBRARY);
    ASSERT_NE(module, nullptr) << GetLoaderErrorText().GetString();
    auto add = reinterpret_cast<AddFunction>(GetProcAddress(module, "VynTestAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);

    // The module handle is the library's load address, as the resource code names modules.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(add), &info), 0);
    EXPECT_EQ(static_cast<void*>(module), info.dli_fbase);
    // RTLD_LOCAL: its symbols do not become visible to everyone else.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "VynTestAdd"), nullptr);

    EXPECT_EQ(LoadLibrary(VYN_CORE_TEST_LIBRARY), module);  // a second load of the same library
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(add(1, 1), 2);  // still loaded once
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The program loads its drivers on a thread of their own and then again on the UI thread. The two
// threads are ordered only by the loader's own lock here (the flags are relaxed), as they are there:
// the second load must still be seen as following the first (the thread sanitizer checks it).
TEST(DynamicLibrary, ALibraryLoadedOnAnotherThreadLoadsAgainHere)
{
    const auto failed = reinterpret_cast<HMODULE>(1);
    std::atomic<HMODULE> loadedThere{nullptr};
    std::atomic<bool> doneHere{false};
    std::thread other([&] {
        const HMODULE module = LoadLibrary(VYN_CORE_TEST_LIBRARY);
        loadedThere.store(module ? module : failed, std::memory_order_relaxed);
        while (!doneHere.load(std::memory_order_relaxed))
            std::this_thread::yield();
        if (module) FreeLibrary(module);
    });
    HMODULE there = nullptr;
    while (!(there = loadedThere.load(std::memory_order_relaxed)))
        std::this_thread::yield();
    EXPECT_NE(there, failed) << GetLoaderErrorText().GetString();
    EXPECT_EQ(LoadLibrary(VYN_CORE_TEST_LIBRARY), there);
    FreeLibrary(there);
    doneHere.store(true, std::memory_order_relaxed);
    other.join();
}

TEST(DynamicLibrary, FailuresCarryTheLoadersMessage)
{
    EXPECT_EQ(LoadLibrary("/nonexistent/libMissing.so"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_NE(GetLoaderErrorText().Find("/nonexistent/libMissing.so"), -1);
    EXPECT_NE(GetLoaderErrorText().Find("No such file"), -1);

    CDynamicLibrary library(VYN_CORE_TEST_LIBRARY);
    ASSERT_TRUE(library.IsOpen());
    EXPECT_EQ(library.Function<AddFunction>("VynTestAdd")(20, 22), 42);
    EXPECT_EQ(library.Function<AddFunction>("Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(library.ErrorText().Find("undefined symbol: Missing"), -1);

    CDynamicLibrary missing;
    EXPECT_FALSE(missing.Open("/nonexistent/libMissing.so"));
    EXPECT_NE(missing.ErrorText().Find("No such file"), -1);
}

}  // namespace

namespace {

void GetModuleFolderTestAnchor() {}

TEST(DynamicLibrary, ModuleFolderIsTheFolderOfTheFileHoldingTheAddress)
{
    CDynamicLibrary library(VYN_CORE_TEST_LIBRARY);
    ASSERT_TRUE(library.IsOpen()) << library.ErrorText().GetString();
    const std::string libraryPath = VYN_CORE_TEST_LIBRARY;
    const std::string libraryFolder = libraryPath.substr(0, libraryPath.rfind('/'));
    EXPECT_EQ(std::string(vyn::GetModuleFolder(reinterpret_cast<const void*>(library.Symbol("VynTestAdd")))),
              libraryFolder);

    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe = self;
    const void* inThisProgram = reinterpret_cast<const void*>(&GetModuleFolderTestAnchor);
    EXPECT_EQ(std::string(vyn::GetModuleFolder(inThisProgram)), exe.substr(0, exe.rfind('/')));

    EXPECT_EQ(std::string(vyn::GetModuleFolder(nullptr)), ".");
}

}  // namespace
