// The product settings reader: where the vault system is installed, its
// folders and files, and the user's language, from the product keys of the
// machine and the user, the shell's special folders and the environment.
//
// An entry point makes one object for its call. Keys are opened when a question
// first needs them and stay open until the object is destroyed; five folders are
// kept after their first successful answer.
#pragma once

#include "support/lst.h"
#include "support/registry.h"
#include "support/wstring.h"
#include "win/rpc.h"

class SettingsLight {
public:
    SettingsLight() = default;
    virtual ~SettingsLight() = default;
    SettingsLight(const SettingsLight&) = delete;
    SettingsLight& operator=(const SettingsLight&) = delete;

    // The machine product key (default registry view, read access), or null when it cannot be opened.
    Registry* GetMachineKey();
    // The user's language ("GB" when nothing better is known); may write it back.
    WString GetLanguage();
    // The folder (with a trailing backslash) or file of a path id; empty when it
    // cannot be determined:
    //   0, 2, 5  install folder ("Location", default registry view)
    //   1        shared folder ("SharedLocation")
    //   3        per-user data folder, created when missing
    //   4        LAN files folder ("LanFileDir", else below the shared folder)
    //   6        "InsoBinDir" (else below the shared folder)
    //   7        install folder in the 64-bit registry view
    //   8        language folder ("LangDir", else below id 7) of the user's language
    //   9        help file of the user's language, else of "GB"
    //   10, 11   default data and cards folders (else below id 7)
    //   12       parent of the LAN files folder
    //   13, 14   default configurations folder (else below id 7) and its configurations file
    //   15       help address format: site address and "/%s/%s/VeltraneVYX/%s/%s"
    //   16       install folder in the 32-bit registry view
    WString GetPath(int id);

    // Flags of OpenLocation and OpenVaultKey. The low byte is the search mode
    // of OpenVaultKey; its bits 0x01 and 0x02 also keep it from opening the
    // user or the machine location.
    static constexpr DWORD kMachineOnly = 0x01;
    static constexpr DWORD kUserOnly = 0x02;
    static constexpr DWORD kMachineFirst = 0x04;
    static constexpr DWORD kUserFirst = 0x08;
    static constexpr DWORD kRead = 0x100;      // KEY_READ
    static constexpr DWORD kWrite = 0x200;     // KEY_WRITE
    static constexpr DWORD kMachine64 = 0x800;  // location 0 in the 64-bit registry view

    // Opens (or with create, creates) a vault location into out:
    //   0  "Databases" of the machine product key (machine vault keys)
    //   1  "Vaults" of the user product key (user vault keys)
    //   2  "Namespace" and 3 "ViewSetup" of the user product key
    //   4  the user's and 5 the machine's policies key
    // Opens the machine product key and creates the user product key first;
    // false when either is missing, for every location.
    bool OpenLocation(int location, Registry& out, bool create, DWORD flags);
    // Opens the vault key named `vault` in the machine or user location by the
    // search mode of flags; with a required value name, a key without that value
    // does not count. On false, out may hold a key that lacks the value.
    bool OpenVaultKey(const char16_t* vault, Registry& out, const char16_t* required, bool create, DWORD flags);
    // The vault's view folder with a trailing backslash, from the user vault key
    // first; empty when there is none.
    WString GetShellRoot(const char16_t* vault);
    // Appends the names of the machine's, then the user's vaults whose view
    // folder has both identifiers in its desktop.ini. Always true.
    bool GetLocalViews(Lst<WString>& out);

private:
    bool openUserKey();
    Registry* openMachineView(Registry& key, REGSAM view);
    WString userDataFolder();
    WString helpFile();

    Registry userKey;
    Registry machineKey;
    Registry machineKey32;
    Registry machineKey64;
    WString installDir;
    WString sharedDir;
    WString appDataDir;
    WString installDir32;
    WString installDir64;
};

// Identifier kinds in a view folder's desktop.ini.
constexpr int kViewIdentifier = 1;   // "ViewID"
constexpr int kVaultIdentifier = 2;  // "VaultID"

// Reads an identifier of the folder's desktop.ini, section "Vantrel", in its
// braced text form; out changes only when the answer is true.
bool gbReadIniGuid(const char16_t* folder, int kind, GUID& out);
