#include "registry_fixup/registry_fixup.h"

#include <vector>

#include "support/handles.h"
#include "support/split.h"
#include "win/win.h"

void ApplyRegistryItem(const std::u16string& item) {
    if (item.empty()) return;
    std::vector<std::u16string> pieces;
    gvSplitString(item, u'|', pieces);
    if (pieces.size() != 2) return;

    RegKeyHandle key;
    if (win::RegOpenKeyExW(HKEY_CLASSES_ROOT, pieces[0].c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
    const std::u16string& value = pieces[1];
    win::RegSetValueExW(key.get(), u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

int RunRegistryFixup(const char16_t* commandLine) {
    const std::u16string text = commandLine ? commandLine : u"";
    if (text.empty()) return 0;
    std::vector<std::u16string> items;
    gvSplitString(text, u'*', items);
    for (const auto& item : items) ApplyRegistryItem(item);
    return 0;
}
