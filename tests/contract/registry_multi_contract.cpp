// REG_MULTI_SZ values are stored and read back byte for byte.
#include <vector>

#include "contract_env.h"

class RegistryMultiContract : public contract::Test {};

TEST_F(RegistryMultiContract, MultiStringBytesAsWritten) {
    HKEY key = nullptr;
    char16_t emptyClass[1] = {0};
    // KEY_ALL_ACCESS lets this one handle both set and query the value, and the class argument is
    // a one-character empty string rather than null.
    ASSERT_EQ(win::RegCreateKeyExW(HKEY_CURRENT_USER, contract::testPath(u"Multi").c_str(), 0, emptyClass,
                                   REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Each layout is UTF-16 little-endian bytes: "a" and "b" with the closing empty string, a lone
    // terminator, two terminators, and "a", an empty string, "b". Every one is expected back
    // unchanged.
    const std::vector<std::vector<BYTE>> layouts = {
        {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
        {0, 0},
        {0, 0, 0, 0},
        {'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0, 0, 0},
    };
    for (const auto& data : layouts) {
        ASSERT_EQ(win::RegSetValueExW(key, u"List", 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        // The first query passes no buffer, so only the type and the stored byte count come back.
        // The count must equal the written size, so nothing may be appended or trimmed.
        ASSERT_EQ(win::RegQueryValueExW(key, u"List", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
        ASSERT_EQ(size, data.size());
        // Four spare bytes filled with 0xCC lie past the requested size. The vector is then cut to
        // the returned size, so only the stored bytes are compared.
        std::vector<BYTE> read(size + 4, 0xCC);
        ASSERT_EQ(win::RegQueryValueExW(key, u"List", nullptr, &type, read.data(), &size), ERROR_SUCCESS);
        read.resize(size);
        EXPECT_EQ(read, data);
    }
    win::RegCloseKey(key);
}
