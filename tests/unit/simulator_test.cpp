// The simulator's own rules that tests rely on: faults, and the RPC runtime's identifiers.
#include <new>
#include <stdexcept>
#include <string>

#include "sim/sim.h"
#include "test_support.h"
#include "win/win.h"

using Simulator = SimTest;

TEST_F(Simulator, FaultsNameOnlySimulatedFunctions) {
    EXPECT_THROW(sim::failCall("RegOpenKeyW", ERROR_ACCESS_DENIED), std::invalid_argument)
        << "a fault under a name nothing calls would never fire";
    EXPECT_NO_THROW(sim::failCall("RegOpenKeyExW", ERROR_ACCESS_DENIED));
    EXPECT_NO_THROW(sim::failNthCall("UuidCreate", 2, RPC_S_UUID_NO_ADDRESS));
}

TEST_F(Simulator, ThrowingFaultRaisesFromTheNthCallBeforeItActs) {
    sim::addFault({"RegCreateKeyExW", std::nullopt, 2, 0, sim::throwing(std::bad_alloc())});
    const auto create = [](const char16_t* path) {
        HKEY key = nullptr;
        const LONG status = win::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS) win::RegCloseKey(key);
        return status;
    };
    EXPECT_EQ(create(u"Software\\A"), ERROR_SUCCESS);
    EXPECT_THROW(create(u"Software\\B"), std::bad_alloc);
    EXPECT_FALSE(sim::regKeyExists(HKEY_CURRENT_USER, u"Software\\B"));
    EXPECT_EQ(create(u"Software\\B"), ERROR_SUCCESS);
}

TEST_F(Simulator, UuidsAreFreshUnlessTheTestChooses) {
    UUID a{}, b{};
    ASSERT_EQ(win::UuidCreate(&a), RPC_S_OK);
    ASSERT_EQ(win::UuidCreate(&b), RPC_S_OK);
    EXPECT_FALSE(a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3) << "two calls, one UUID";

    const UUID chosen{0x0123ABCD, 0x4567, 0x89EF, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};
    for (RPC_STATUS status : {RPC_S_OK, RPC_S_UUID_LOCAL_ONLY, RPC_S_UUID_NO_ADDRESS}) {
        sim::setUuidAnswer(status, chosen);
        UUID got{};
        EXPECT_EQ(win::UuidCreate(&got), status);
        EXPECT_EQ(got.Data1, chosen.Data1);
    }

    sim::failCall("UuidCreate", RPC_S_OUT_OF_MEMORY);
    EXPECT_EQ(win::UuidCreate(&a), RPC_S_OUT_OF_MEMORY);
}

TEST_F(Simulator, UuidTextIsLowerCaseWithoutBracesAndGivenBackOnce) {
    const UUID uuid{0x0123ABCD, 0x4567, 0x89EF, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};
    char16_t* text = nullptr;
    ASSERT_EQ(win::UuidToStringW(&uuid, &text), RPC_S_OK);
    EXPECT_EQ(utf8(text), "0123abcd-4567-89ef-a0b1-c2d3e4f50617");
    EXPECT_EQ(sim::liveRpcStrings(), 1u);
    EXPECT_EQ(win::RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(sim::liveRpcStrings(), 0u);
    EXPECT_NE(win::RpcStringFreeW(&text), RPC_S_OK) << "a string given back twice";
    text = nullptr;
    EXPECT_EQ(win::RpcStringFreeW(&text), RPC_S_OK) << "a null string frees nothing";

    char16_t foreign[] = u"x";
    char16_t* notOurs = foreign;
    EXPECT_NE(win::RpcStringFreeW(&notOurs), RPC_S_OK);

    sim::failCall("UuidToStringW", RPC_S_OUT_OF_MEMORY);
    EXPECT_EQ(win::UuidToStringW(&uuid, &text), RPC_S_OUT_OF_MEMORY);
    EXPECT_EQ(sim::liveRpcStrings(), 0u);
}

// A UTF-8 ANSI code page: no lead bytes, conversions without flags, and the
// C runtime's paths in UTF-8.
TEST_F(Simulator, Utf8AnsiCodePage) {
    sim::setAnsiCodePage(CP_UTF8);
    for (int byte = 0; byte <= 0xFF; ++byte) EXPECT_FALSE(win::IsDBCSLeadByte(static_cast<BYTE>(byte))) << byte;
    const std::u16string folder = u"C:\\Cre\u014d";
    char out[16] = {};
    EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, 0, folder.data(), 7, out, sizeof out, nullptr, nullptr), 8);
    EXPECT_EQ(std::string(out), "C:\\Cre\xc5\x8d");
    EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder.data(), 7, out, sizeof out, nullptr,
                                       nullptr),
              0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    BOOL used = FALSE;
    EXPECT_EQ(win::WideCharToMultiByte(CP_ACP, 0, folder.data(), 7, out, sizeof out, nullptr, &used), 0);
    EXPECT_EQ(win::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    sim::fsWriteFile(folder + u"\\protk.dat", "x");
    win::CrtFile* file = win::fopen("C:\\Cre\xc5\x8d\\protk.dat", "rb");
    ASSERT_NE(file, nullptr);
    win::fclose(file);
}
