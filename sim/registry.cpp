// Simulated Windows registry: predefined roots, case-insensitive key and value
// names, typed values kept as raw bytes, handles with granted access rights,
// the 32-bit and 64-bit views of HKEY_LOCAL_MACHINE\Software, HKEY_CLASSES_ROOT
// as the user's classes over the machine's, and the expansion of %NAME% in
// environment strings. A deleted key stays alive for the handles still open on
// it; every call through such a handle answers ERROR_KEY_DELETED.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "sim/state/registry.h"
#include "sim/sim.h"
#include "win/win.h"

namespace sim {
namespace reg {

namespace {

constexpr std::uintptr_t kFirstHandle = 0x1000;

RegistryState& state() {
    static RegistryState st;
    return st;
}

detail::ResetHook resetHook([] { state() = RegistryState{}; });

std::vector<std::u16string> splitPath(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

}  // namespace

RegistryState::RegistryState() {
    for (auto* root : {&hklm, &hkcu, &hku}) *root = std::make_shared<Key>();
    hklm->name = u"HKEY_LOCAL_MACHINE";
    hkcu->name = u"HKEY_CURRENT_USER";
    hku->name = u"HKEY_USERS";
    // HKEY_CLASSES_ROOT shows the machine's classes key.
    auto software = hklm->child(u"SOFTWARE", true);
    hkcr = software->child(u"Classes", true);
    nextHandle = kFirstHandle;
}

std::shared_ptr<Key> Key::child(const std::u16string& childName, bool create) {
    auto it = children.find(detail::fold(childName));
    if (it != children.end()) return it->second;
    if (!create) return nullptr;
    auto k = std::make_shared<Key>();
    k->name = childName;
    k->parent = this;
    children[detail::fold(childName)] = k;
    return k;
}

Value* Key::value(const std::u16string& valueName) {
    for (auto& v : values)
        if (detail::iequal(v.name, valueName)) return &v;
    return nullptr;
}

RegistryState& registry() { return state(); }

std::shared_ptr<Key> rootKey(HKEY root) {
    auto& st = state();
    if (root == HKEY_LOCAL_MACHINE) return st.hklm;
    if (root == HKEY_CURRENT_USER) return st.hkcu;
    if (root == HKEY_CLASSES_ROOT) return st.hkcr;
    if (root == HKEY_USERS) return st.hku;
    return nullptr;
}

bool isPredefined(HKEY key) { return rootKey(key) != nullptr; }

OpenKey* lookup(HKEY key) {
    auto& st = state();
    if (auto root = rootKey(key)) {
        st.predefined = OpenKey{root, KEY_ALL_ACCESS, false};
        return &st.predefined;
    }
    auto it = st.handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == st.handles.end()) return nullptr;
    return &it->second;
}

HKEY addHandle(std::shared_ptr<Key> key, REGSAM access, REGSAM asked) {
    auto& st = state();
    std::uintptr_t h = st.nextHandle;
    st.nextHandle += 4;
    st.handles[h] = OpenKey{std::move(key), access, false, asked};
    return reinterpret_cast<HKEY>(h);
}

bool use32BitView(REGSAM sam) {
    if (!windows64()) return false;
    if (sam & KEY_WOW64_64KEY) return false;
    if (sam & KEY_WOW64_32KEY) return true;
    return process32();
}

namespace {

// Moves `cur` to its child `name`; a missing child is created when `create` is
// set and the key's own rights allow it.
LONG descend(std::shared_ptr<Key>& cur, const std::u16string& name, bool create, bool& created) {
    auto next = cur->child(name, false);
    if (!next) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        if (cur->denied & KEY_CREATE_SUB_KEY) return ERROR_ACCESS_DENIED;
        next = cur->child(name, true);
        created = true;
    }
    cur = next;
    return ERROR_SUCCESS;
}

// The machine's classes key (HKLM\SOFTWARE\Classes) or a user's
// (HKCU\Software\Classes).
bool isClassesKey(const std::shared_ptr<Key>& key) {
    auto& st = state();
    if (key == st.hkcr) return true;
    const Key* software = key->parent;
    return software && software->parent == st.hkcu.get() && detail::iequal(software->name, u"Software") &&
           detail::iequal(key->name, u"Classes");
}

// The 32-bit view of a key of the 64-bit view below HKLM\SOFTWARE (outside its
// Wow6432Node and Classes keys): the same path below SOFTWARE\Wow6432Node. Every
// open chooses its view by its own flags, not by the view in which the key it
// starts from was opened. Null for a key that no view redirects; with
// `create`, missing keys on the way are created.
LONG view32Of(const std::shared_ptr<Key>& key, bool create, std::shared_ptr<Key>& out, bool& created) {
    auto& st = state();
    std::vector<const Key*> chain;  // from `key` up to a child of HKLM
    for (const Key* k = key.get(); k && k != st.hklm.get(); k = k->parent) chain.push_back(k);
    out = nullptr;
    if (chain.empty() || chain.back()->parent != st.hklm.get() || !detail::iequal(chain.back()->name, u"SOFTWARE"))
        return ERROR_SUCCESS;
    chain.pop_back();
    if (!chain.empty() &&
        (detail::iequal(chain.back()->name, u"Wow6432Node") || detail::iequal(chain.back()->name, u"Classes")))
        return ERROR_SUCCESS;
    std::shared_ptr<Key> cur = st.hklm->child(u"SOFTWARE", false);
    chain.push_back(nullptr);  // stands for Wow6432Node
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::u16string name = *it ? (*it)->name : std::u16string(u"Wow6432Node");
        if (LONG status = descend(cur, name, create, created)) return status;
    }
    out = cur;
    return ERROR_SUCCESS;
}

}  // namespace

LONG resolve(const OpenKey& from, const std::u16string& path, REGSAM sam, bool create, std::shared_ptr<Key>& out,
             bool& created) {
    created = false;
    auto& st = state();
    bool view32 = use32BitView(sam);
    std::shared_ptr<Key> cur = from.key;
    const std::vector<std::u16string> parts = splitPath(path);
    if (view32 && !parts.empty()) {
        std::shared_ptr<Key> redirected;
        if (LONG status = view32Of(cur, create, redirected, created)) return status;
        if (redirected) cur = redirected;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::u16string& part = parts[i];
        if (cur->deleted) return ERROR_KEY_DELETED_SIM;
        // The CLSID key of the machine's and of a user's classes is redirected:
        // the 32-bit view's classes live in Classes\Wow6432Node\CLSID.
        if (view32 && isClassesKey(cur) && detail::iequal(part, u"CLSID")) {
            if (LONG status = descend(cur, u"Wow6432Node", create, created)) return status;
        }
        // HKLM\SOFTWARE is redirected, but its Classes key is shared by both views.
        bool enteringSoftware = cur == st.hklm && detail::iequal(part, u"SOFTWARE") &&
                                !(i + 1 < parts.size() && detail::iequal(parts[i + 1], u"Classes"));
        if (LONG status = descend(cur, part, create, created)) return status;
        if (enteringSoftware && view32) {
            auto wow = cur->child(u"Wow6432Node", false);
            if (!wow) {
                if (!create) return ERROR_FILE_NOT_FOUND;
                wow = cur->child(u"Wow6432Node", true);
                created = true;
            }
            cur = wow;
        }
    }
    out = cur;
    return ERROR_SUCCESS;
}

LONG resolveBelow(HKEY key, const OpenKey& from, const std::u16string& path, REGSAM sam, bool create,
                  std::shared_ptr<Key>& out, bool& created) {
    if (key == HKEY_CLASSES_ROOT && !splitPath(path).empty()) {
        if (auto user = physical(HKEY_CURRENT_USER, u"Software\\Classes", false)) {
            if (resolve(OpenKey{user}, path, sam, false, out, created) == ERROR_SUCCESS) return ERROR_SUCCESS;
        }
    }
    return resolve(from, path, sam, create, out, created);
}

OpenKey* usable(HKEY key, LONG& status) {
    OpenKey* k = lookup(key);
    if (!k) {
        status = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (k->key->deleted) {
        status = ERROR_KEY_DELETED_SIM;
        return nullptr;
    }
    return k;
}

LONG copyValue(const Value& v, DWORD* type, BYTE* data, DWORD* size) {
    if (type) *type = v.type;
    const DWORD needed = static_cast<DWORD>(v.data.size());
    if (data) {
        if (*size < needed) {
            // The buffer's content is then undefined: here it holds as much of
            // the data as fits, as a caller must not rely on.
            if (*size) std::memcpy(data, v.data.data(), *size);
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) std::memcpy(data, v.data.data(), needed);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

REGSAM grantedRights(REGSAM sam) {
    REGSAM rights = sam & ~static_cast<REGSAM>(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    return rights;
}

std::shared_ptr<Key> physical(HKEY root, const std::u16string& path, bool create) {
    auto cur = rootKey(root);
    if (!cur) return nullptr;
    for (const auto& part : splitPath(path)) {
        cur = cur->child(part, create);
        if (!cur) return nullptr;
    }
    return cur;
}

LONG deletionTarget(HKEY key, const char16_t* subKey, std::shared_ptr<Key>& out) {
    LONG st = ERROR_SUCCESS;
    OpenKey* from = usable(key, st);
    if (!from) return st;
    if (!subKey) return ERROR_INVALID_PARAMETER;
    bool created = false;
    st = resolveBelow(key, *from, text(subKey), 0, false, out, created);
    if (st != ERROR_SUCCESS) return st;
    // The hives themselves cannot be deleted.
    if (!out->parent) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

void unlink(Key& key) {
    key.deleted = true;
    key.parent->children.erase(detail::fold(key.name));
}

LONG deleteTree(const std::shared_ptr<Key>& key) {
    if ((key->denied & KEY_ENUMERATE_SUB_KEYS) && !key->children.empty()) return ERROR_ACCESS_DENIED;
    while (!key->children.empty()) {
        auto child = key->children.begin()->second;
        LONG st = deleteTree(child);
        if (st != ERROR_SUCCESS) return st;
    }
    if (key->denied & DELETE) return ERROR_ACCESS_DENIED;
    unlink(*key);
    return ERROR_SUCCESS;
}

}  // namespace reg

namespace {
const detail::SimulatedFunctions simulated{
    "RegOpenKeyExW", "RegCreateKeyExW", "RegCloseKey", "RegQueryValueExW", "RegSetValueExW", "RegDeleteValueW",
    "RegEnumKeyExW", "RegEnumKeyW", "RegQueryInfoKeyW", "RegEnumValueW", "RegDeleteKeyW", "ExpandEnvironmentStringsW"
};
}  // namespace

using reg::Key;

// ---------------------------------------------------------------- test setup

void regCreateKey(HKEY root, const std::u16string& path) { reg::physical(root, path, true); }

void regSetValue(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
                 std::vector<BYTE> data) {
    auto key = reg::physical(root, path, true);
    if (auto* v = key->value(name)) {
        v->type = type;
        v->data = std::move(data);
    } else {
        key->values.push_back({name, type, std::move(data)});
    }
}

void regSetString(HKEY root, const std::u16string& path, const std::u16string& name, const std::u16string& text,
                  DWORD type) {
    regSetValue(root, path, name, type, utf16Bytes(text));
}

void regSetDword(HKEY root, const std::u16string& path, const std::u16string& name, DWORD value) {
    regSetValue(root, path, name, REG_DWORD,
                {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                 static_cast<BYTE>(value >> 24)});
}

bool regKeyExists(HKEY root, const std::u16string& path) { return reg::physical(root, path, false) != nullptr; }

std::optional<RegValue> regValue(HKEY root, const std::u16string& path, const std::u16string& name) {
    auto key = reg::physical(root, path, false);
    if (!key) return std::nullopt;
    auto* v = key->value(name);
    if (!v) return std::nullopt;
    return RegValue{v->type, v->data};
}

std::optional<std::u16string> regString(HKEY root, const std::u16string& path, const std::u16string& name) {
    auto v = regValue(root, path, name);
    if (!v) return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::vector<std::u16string> regValueNames(HKEY root, const std::u16string& path) {
    std::vector<std::u16string> names;
    if (auto key = reg::physical(root, path, false))
        for (const auto& v : key->values) names.push_back(v.name);
    return names;
}

std::vector<std::u16string> regSubKeyNames(HKEY root, const std::u16string& path) {
    std::vector<std::u16string> names;
    if (auto key = reg::physical(root, path, false))
        for (const auto& [folded, child] : key->children) names.push_back(child->name);
    return names;
}

void regDenyAccess(HKEY root, const std::u16string& path, REGSAM denied) {
    reg::physical(root, path, true)->denied |= denied;
}

std::size_t openRegHandles() { return reg::registry().handles.size(); }

std::optional<REGSAM> regHandleAccess(HKEY key) {
    const auto& handles = reg::registry().handles;
    auto it = handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles.end()) return std::nullopt;
    return it->second.asked;
}

}  // namespace sim

// ---------------------------------------------------------------- the seam

namespace win {

using sim::reg::Key;
using sim::reg::OpenKey;
using sim::reg::text;
using sim::reg::usable;

namespace {

LONG openOrCreate(HKEY key, const char16_t* subKey, REGSAM sam, bool create, PHKEY result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    OpenKey* from = sim::reg::lookup(key);
    if (!from) return ERROR_INVALID_HANDLE;
    std::shared_ptr<Key> target;
    bool created = false;
    LONG st = sim::reg::resolveBelow(key, *from, text(subKey), sam, create, target, created);
    if (st != ERROR_SUCCESS) return st;
    // Creating a subkey is checked against the parent key's own rights (its
    // `denied` set, in resolve), not against the rights of the handle used.
    REGSAM rights = sim::reg::grantedRights(sam);
    if (rights & target->denied) return ERROR_ACCESS_DENIED;
    *result = sim::reg::addHandle(target, rights, sam);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD /*options*/, REGSAM sam, PHKEY result) {
    if (auto f = sim::detail::enter("RegOpenKeyExW", subKey)) return static_cast<LONG>(*f);
    return openOrCreate(key, subKey, sam, false, result, nullptr);
}

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD /*reserved*/, char16_t* /*className*/,
                     DWORD /*options*/, REGSAM sam, SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                     DWORD* disposition) {
    if (auto f = sim::detail::enter("RegCreateKeyExW", subKey)) return static_cast<LONG>(*f);
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return openOrCreate(key, subKey, sam, true, result, disposition);
}

LONG RegCloseKey(HKEY key) {
    if (auto f = sim::detail::enter("RegCloseKey")) return static_cast<LONG>(*f);
    if (sim::reg::isPredefined(key)) return ERROR_SUCCESS;
    auto& handles = sim::reg::registry().handles;
    auto it = handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == handles.end()) return ERROR_INVALID_HANDLE;
    handles.erase(it);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    if (auto f = sim::detail::enter("RegQueryValueExW", name)) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
    if (!k) return st;
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    sim::reg::Value* v = k->key->value(text(name));
    if (!v) return ERROR_FILE_NOT_FOUND;
    return sim::reg::copyValue(*v, type, data, size);
}

LONG RegSetValueExW(HKEY key, const char16_t* name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
    if (auto f = sim::detail::enter("RegSetValueExW", name)) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
    if (!k) return st;
    if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return sim::reg::ERROR_NOACCESS_SIM;
    std::vector<BYTE> bytes(data, data + (data ? size : 0));
    // String data whose last character is not 0 gains a terminator when the
    // character just past the data is 0: the real function reads it from the
    // caller's buffer, beyond the count, and so does this one.
    const bool stringType = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (stringType && size >= 2) {
        const std::size_t last = (size / 2 - 1) * 2, next = size / 2 * 2;
        const bool lastIsZero = data[last] == 0 && data[last + 1] == 0;
        if (!lastIsZero && data[next] == 0 && data[next + 1] == 0) bytes.insert(bytes.end(), data + size, data + size + 2);
    }
    if (auto* v = k->key->value(text(name))) {
        v->type = type;
        v->data = std::move(bytes);
    } else {
        k->key->values.push_back({text(name), type, std::move(bytes)});
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, const char16_t* name) {
    if (auto f = sim::detail::enter("RegDeleteValueW", name)) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
    if (!k) return st;
    if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    auto& values = k->key->values;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (sim::detail::iequal(it->name, text(name))) {
            values.erase(it);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

namespace {

// The name of the subkey at `index` (enumerated in the order of the upper-cased
// names) into a buffer of *nameChars characters, which must hold its terminator.
LONG enumSubKey(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, const std::u16string** found) {
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
    if (!k) return st;
    if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
    if (!(k->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    const auto& children = k->key->children;
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = children.begin();
    std::advance(it, index);
    const std::u16string& childName = it->second->name;
    if (*nameChars <= childName.size()) return ERROR_MORE_DATA;
    *found = &childName;
    return ERROR_SUCCESS;
}

void copyName(const std::u16string& childName, char16_t* name, DWORD* nameChars) {
    std::memcpy(name, childName.data(), childName.size() * sizeof(char16_t));
    name[childName.size()] = 0;
    *nameChars = static_cast<DWORD>(childName.size());
}

}  // namespace

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* /*reserved*/,
                   char16_t* className, DWORD* classChars, FILETIME* lastWrite) {
    if (auto f = sim::detail::enter("RegEnumKeyExW")) return static_cast<LONG>(*f);
    const std::u16string* childName = nullptr;
    if (LONG st = enumSubKey(key, index, name, nameChars, &childName)) return st;
    if (className) {
        if (!classChars || *classChars < 1) return ERROR_MORE_DATA;
        className[0] = 0;
    }
    if (classChars) *classChars = 0;
    copyName(*childName, name, nameChars);
    if (lastWrite) *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumKeyW(HKEY key, DWORD index, char16_t* name, DWORD nameChars) {
    if (auto f = sim::detail::enter("RegEnumKeyW")) return static_cast<LONG>(*f);
    const std::u16string* childName = nullptr;
    if (LONG st = enumSubKey(key, index, name, &nameChars, &childName)) return st;
    copyName(*childName, name, &nameChars);
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, char16_t* className, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityBytes, FILETIME* lastWrite) {
    if (auto f = sim::detail::enter("RegQueryInfoKeyW")) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
    if (!k) return st;
    if (reserved) return ERROR_INVALID_PARAMETER;
    if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (className) {
        if (!classChars || *classChars < 1) return ERROR_MORE_DATA;
        className[0] = 0;
    }
    if (classChars) *classChars = 0;
    DWORD maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& [folded, child] : k->key->children)
        maxSub = std::max<DWORD>(maxSub, static_cast<DWORD>(child->name.size()));
    for (const auto& v : k->key->values) {
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (subKeys) *subKeys = static_cast<DWORD>(k->key->children.size());
    if (maxSubKeyChars) *maxSubKeyChars = maxSub;
    if (maxClassChars) *maxClassChars = 0;
    if (values) *values = static_cast<DWORD>(k->key->values.size());
    if (maxValueNameChars) *maxValueNameChars = maxName;
    if (maxValueBytes) *maxValueBytes = maxData;
    if (securityBytes) *securityBytes = 0;
    if (lastWrite) *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataBytes) {
    if (auto f = sim::detail::enter("RegEnumValueW")) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    sim::reg::OpenKey* k = sim::reg::usable(key, st);
    if (!k) return st;
    if (!name || !nameChars || reserved || (data && !dataBytes)) return ERROR_INVALID_PARAMETER;
    if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const auto& values = k->key->values;
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const sim::reg::Value& v = values[index];
    // A name that does not fit with its terminator is not stored, and the
    // name size is left as it was.
    if (*nameChars <= v.name.size()) return ERROR_MORE_DATA;
    std::memcpy(name, v.name.data(), v.name.size() * sizeof(char16_t));
    name[v.name.size()] = 0;
    *nameChars = static_cast<DWORD>(v.name.size());
    return sim::reg::copyValue(v, type, data, dataBytes);
}

LONG RegDeleteKeyW(HKEY key, const char16_t* subKey) {
    if (auto f = sim::detail::enter("RegDeleteKeyW", subKey)) return static_cast<LONG>(*f);
    std::shared_ptr<sim::reg::Key> doomed;
    LONG st = sim::reg::deletionTarget(key, subKey, doomed);
    if (st != ERROR_SUCCESS) return st;
    // A key with subkeys is refused; its values go with it.
    if (!doomed->children.empty() || (doomed->denied & DELETE)) return ERROR_ACCESS_DENIED;
    sim::reg::unlink(*doomed);
    return ERROR_SUCCESS;
}

DWORD ExpandEnvironmentStringsW(const char16_t* source, char16_t* target, DWORD targetChars) {
    if (auto f = sim::detail::enter("ExpandEnvironmentStringsW", source)) return 0;
    sim::detail::AtWork own;  // its copies of the text
    if (!source) return 0;
    std::u16string in(source), out;
    std::size_t i = 0;
    while (i < in.size()) {
        if (in[i] == u'%') {
            std::size_t end = in.find(u'%', i + 1);
            if (end != std::u16string::npos) {
                auto value = sim::envValue(in.substr(i + 1, end - i - 1));
                if (value && end > i + 1) {
                    out += *value;
                    i = end + 1;
                    continue;
                }
                // Unknown names stay as they are; the closing % may open the next name.
                out += in.substr(i, end - i);
                i = end;
                continue;
            }
        }
        out.push_back(in[i++]);
    }
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (target && targetChars >= needed) {
        std::memcpy(target, out.c_str(), needed * sizeof(char16_t));
    }
    return needed;
}

}  // namespace win
