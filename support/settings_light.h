// The product settings reader: where the vault system is installed, its
// folders and files, and the user's language, from the product keys of the
// machine and the user, the shell's special folders and the environment.
//
// An entry point makes one object for its call. Keys are opened when a question
// first needs them and stay open until the object is destroyed; five folders are
// kept after their first successful answer.
#pragma once

#include "support/registry.h"
#include "support/wstring.h"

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
