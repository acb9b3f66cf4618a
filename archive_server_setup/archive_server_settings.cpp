#include "archive_server_setup/archive_server_settings.h"

#include <string>
#include <vector>

#include "archive_server_setup/net_name_info.h"
#include "support/lst.h"
#include "support/product.h"
#include "support/registry.h"
#include "support/split.h"
#include "win/win.h"

namespace {

struct ConnectType {
    const char16_t* text;
    DWORD value;
};

constexpr ConnectType kConnectTypes[] = {{u"Win", 9}, {u"WinAuto", 41}, {u"Qel", 6}};

std::u16string under(const char16_t* subKey) { return std::u16string(kProductKey) + u"\\" + subKey; }

}  // namespace

bool WriteAccountLists(const char16_t* keyPath, const char16_t* accountList) {
    Lst<WString> users, groups, localGroups;
    std::vector<std::u16string> names;
    gvSplitString(accountList ? accountList : u"", u';', names);
    for (const auto& accountName : names) {
        if (accountName.empty()) continue;
        NetNameInfo info;
        info.Resolve(accountName);
        Lst<WString>* list = &groups;
        if (info.kind == NetNameInfo::LocalUser || info.kind == NetNameInfo::DomainUser)
            list = &users;
        else if (info.kind == NetNameInfo::LocalGroup)
            list = &localGroups;
        // A name that cannot be kept fails the whole list: the values stay as
        // they were rather than lose an account.
        if (list->AddTail(WString(accountName)) == nullptr) return false;
    }

    Registry key;
    if (!key.OpenKey(HKEY_LOCAL_MACHINE, keyPath, KEY_ALL_ACCESS, true)) return false;
    key.SetMultiString(u"UsersList", users);
    key.SetMultiString(u"GroupsList", groups);
    key.SetMultiString(u"LocalGroupsList", localGroups);
    return true;
}

bool WriteArchiveServerSettings(const char16_t* folder, const char16_t* language, const char16_t* canAttachTo,
                                const char16_t* canCreate, const char16_t* connectType, const char16_t* winUsers) {
    {
        Registry product;
        if (!product.OpenKey(HKEY_LOCAL_MACHINE, kProductKey, KEY_ALL_ACCESS, true)) return false;
        if (!product.SetString(u"SharedLocation", folder)) return false;
        if (!product.SetString(u"Location", folder)) return false;
        if (!product.SetString(u"DefaultLanguage", language)) return false;
    }

    for (const auto& type : kConnectTypes) {
        if (win::lstrcmpiW(connectType ? connectType : u"", type.text) != 0) continue;
        Registry archiveServer;
        if (!archiveServer.OpenKey(HKEY_LOCAL_MACHINE, under(u"ArchiveServer").c_str(), KEY_ALL_ACCESS, true))
            return false;
        archiveServer.SetDword(u"DefaultConnectType", type.value);
        break;
    }

    const struct {
        const char16_t* key;
        const char16_t* list;
    } lists[] = {{u"ArchiveServer\\CanAttachTo", canAttachTo},
                 {u"ArchiveServer\\CanCreate", canCreate},
                 {u"ArchiveServer\\WinUsers", winUsers}};
    for (const auto& l : lists) {
        if (l.list == nullptr || *l.list == 0) continue;
        if (!WriteAccountLists(under(l.key).c_str(), l.list)) return false;
    }
    return true;
}
