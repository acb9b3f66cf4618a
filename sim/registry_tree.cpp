// Simulated registry: value enumeration and key deletion. A deleted key stays
// alive for the handles still open on it; every call through such a handle
// answers ERROR_KEY_DELETED.
#include <cstring>
#include <memory>

#include "sim/registry_state.h"
#include "sim/sim.h"
#include "win/win.h"

namespace {

using sim::reg::Key;
using sim::reg::OpenKey;
using sim::reg::text;
using sim::reg::usable;

// The key that `subKey` names below `key`, in the process's default view.
LONG target(HKEY key, const char16_t* subKey, std::shared_ptr<Key>& out) {
    LONG st = ERROR_SUCCESS;
    OpenKey* from = usable(key, st);
    if (!from) return st;
    if (!subKey) return ERROR_INVALID_PARAMETER;
    bool created = false;
    st = sim::reg::resolve(*from, text(subKey), 0, false, out, created);
    if (st != ERROR_SUCCESS) return st;
    // The hives themselves cannot be deleted.
    if (!out->parent) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

void unlink(Key& key) {
    key.deleted = true;
    key.parent->children.erase(sim::detail::fold(key.name));
}

// Depth first, as a walk of the tree deletes it: what was deleted before a
// refused key stays deleted.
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

}  // namespace

namespace win {

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataBytes) {
    if (auto f = sim::detail::enter("RegEnumValueW")) return static_cast<LONG>(*f);
    LONG st = ERROR_SUCCESS;
    OpenKey* k = usable(key, st);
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
    std::shared_ptr<Key> doomed;
    LONG st = target(key, subKey, doomed);
    if (st != ERROR_SUCCESS) return st;
    // A key with subkeys is refused; its values go with it.
    if (!doomed->children.empty() || (doomed->denied & DELETE)) return ERROR_ACCESS_DENIED;
    unlink(*doomed);
    return ERROR_SUCCESS;
}

LONG SHDeleteKeyW(HKEY key, const char16_t* subKey) {
    if (auto f = sim::detail::enter("SHDeleteKeyW", subKey)) return static_cast<LONG>(*f);
    std::shared_ptr<Key> doomed;
    LONG st = target(key, subKey, doomed);
    if (st != ERROR_SUCCESS) return st;
    return deleteTree(doomed);
}

}  // namespace win
