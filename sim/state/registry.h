// Internal state of the simulated registry, shared by the simulator's modules.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win/types.h"

namespace sim::reg {

constexpr LONG ERROR_KEY_DELETED_SIM = 1018;  // ERROR_KEY_DELETED
constexpr LONG ERROR_NOACCESS_SIM = 998;      // ERROR_NOACCESS

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::u16string name;
    Key* parent = nullptr;
    // Subkeys enumerate in the order of their upper-cased names, as Windows keeps them.
    std::map<std::u16string, std::shared_ptr<Key>> children;
    // Values enumerate in the order they were created.
    std::vector<Value> values;
    REGSAM denied = 0;
    bool deleted = false;

    std::shared_ptr<Key> child(const std::u16string& childName, bool create);
    Value* value(const std::u16string& valueName);
};

struct OpenKey {
    std::shared_ptr<Key> key;
    REGSAM access = 0;
    bool unused = false;
    REGSAM asked = 0;  // the access mask the open or create asked for, view flags included
};

struct RegistryState {
    RegistryState();
    std::shared_ptr<Key> hklm, hkcu, hkcr, hku;
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t nextHandle = 0;
    // What a predefined root handle stands for in a call; it belongs to this
    // machine, so that a reset frees the machine's tree at once.
    OpenKey predefined;
};

RegistryState& registry();
std::shared_ptr<Key> rootKey(HKEY root);
bool isPredefined(HKEY key);
OpenKey* lookup(HKEY key);
HKEY addHandle(std::shared_ptr<Key> key, REGSAM access, REGSAM asked);
bool use32BitView(REGSAM sam);
// Walks `path` below an open key in the view that `sam` selects.
LONG resolve(const OpenKey& from, const std::u16string& path, REGSAM sam, bool create, std::shared_ptr<Key>& out,
             bool& created);
// As resolve, below the key that a handle names. Below HKEY_CLASSES_ROOT the
// user's classes (HKCU\Software\Classes) come before the machine's: a key that
// the user's hold is the one found; a key that neither holds is created in the
// machine's.
LONG resolveBelow(HKEY key, const OpenKey& from, const std::u16string& path, REGSAM sam, bool create,
                  std::shared_ptr<Key>& out, bool& created);
REGSAM grantedRights(REGSAM sam);
// The open key behind a handle, or null with the status a call through it answers
// (ERROR_INVALID_HANDLE, or ERROR_KEY_DELETED for a key deleted meanwhile).
OpenKey* usable(HKEY key, LONG& status);
// Hands out a value's type and data by the registry's size protocol: a buffer
// that is too small gets ERROR_MORE_DATA and the size needed.
LONG copyValue(const Value& v, DWORD* type, BYTE* data, DWORD* size);
inline std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
// The key at a physical path (no view redirection).
std::shared_ptr<Key> physical(HKEY root, const std::u16string& path, bool create);
// The key that `subKey` names below an open key, in the process's default
// view, for deletion: the hives themselves cannot be deleted.
LONG deletionTarget(HKEY key, const char16_t* subKey, std::shared_ptr<Key>& out);
// Takes a key out of its parent; open handles on it see it deleted.
void unlink(Key& key);
// Deletes a key and its subkeys, depth first, as a walk of the tree deletes
// them: what was deleted before a refused key stays deleted.
LONG deleteTree(const std::shared_ptr<Key>& key);

}  // namespace sim::reg
