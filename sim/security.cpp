// Simulated account lookup, security identifiers and domain controllers.
#include "sim/security.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "sim/sim.h"
#include "sim/state/accounts.h"
#include "win/security.h"
#include "win/system.h"

namespace sim {
namespace {

const detail::SimulatedFunctions simulated{"LookupAccountNameW", "GetLengthSid", "CopySid"};


struct Account {
    std::u16string name;
    SID_NAME_USE use;
    DWORD rid;
};

// A domain of accounts: its SID prefix (identifier authority and sub-authorities)
// and its accounts, each with the prefix plus its relative identifier.
struct Authority {
    std::u16string name;  // empty for this computer, which is named at lookup time
    BYTE identifierAuthority = 5;
    std::vector<DWORD> prefix;
    std::vector<Account> accounts;
    DWORD nextRid = 1000;
    std::u16string controller;  // domains only
};

struct Found {
    std::u16string domain;
    std::vector<BYTE> sid;
    SID_NAME_USE use;
};

std::vector<BYTE> makeSid(BYTE identifierAuthority, const std::vector<DWORD>& subAuthorities) {
    std::vector<BYTE> sid{1, static_cast<BYTE>(subAuthorities.size()), 0, 0, 0, 0, 0, identifierAuthority};
    for (DWORD sub : subAuthorities) {
        for (int shift = 0; shift < 32; shift += 8) sid.push_back(static_cast<BYTE>(sub >> shift));
    }
    return sid;
}

struct AccountsState {
    Authority computer{u"", 5, {21, 1111, 2222, 3333}, {}, 1000, u""};
    Authority builtin{u"BUILTIN", 5, {32}, {}, 1000, u""};
    // Well-known groups: Everyone (no domain name) and NT AUTHORITY's SYSTEM.
    Authority world{u"", 1, {}, {{u"Everyone", SidTypeWellKnownGroup, 0}}, 0, u""};
    Authority ntAuthority{u"NT AUTHORITY", 5, {}, {{u"SYSTEM", SidTypeWellKnownGroup, 18}}, 0, u""};
    std::vector<Authority> domains;
    std::optional<std::u16string> joined;
    std::vector<AccountLookup> lookups;

    AccountsState() {
        computer.accounts = {{u"Administrator", SidTypeUser, 500}, {u"Guest", SidTypeUser, 501},
                             {u"tester", SidTypeUser, 1001}};
        computer.nextRid = 1002;
        builtin.accounts = {{u"Administrators", SidTypeAlias, 544},
                            {u"Users", SidTypeAlias, 545},
                            {u"Guests", SidTypeAlias, 546}};
        builtin.nextRid = 600;
    }
};

AccountsState& accounts() {
    static AccountsState st;
    return st;
}

detail::ResetHook resetHook([] { accounts() = AccountsState{}; });

Authority* domainNamed(const std::u16string& name) {
    for (auto& d : accounts().domains)
        if (detail::iequal(d.name, name)) return &d;
    return nullptr;
}

std::u16string withoutLeadingBackslashes(std::u16string name) {
    while (!name.empty() && name[0] == u'\\') name.erase(0, 1);
    return name;
}

// The authorities that the system answers for, in the order a bare name is searched.
// Null when no such system can be reached.
std::optional<std::vector<const Authority*>> authoritiesOf(const char16_t* systemName) {
    auto& st = accounts();
    std::vector<const Authority*> list{&st.world, &st.ntAuthority, &st.builtin};
    const std::u16string system = withoutLeadingBackslashes(systemName ? systemName : u"");
    if (system.empty() || detail::iequal(system, computerName())) {
        list.push_back(&st.computer);
        if (st.joined) {
            if (const Authority* d = domainNamed(*st.joined)) list.push_back(d);
        }
        return list;
    }
    for (const auto& d : st.domains) {
        if (detail::iequal(d.name, system) || detail::iequal(d.controller, system)) {
            list.push_back(&d);
            return list;
        }
    }
    return std::nullopt;
}

std::u16string nameOf(const Authority& a) {
    return &a == &accounts().computer ? computerName() : a.name;
}

std::optional<Found> find(const std::vector<const Authority*>& authorities, const std::u16string& account) {
    std::u16string qualifier, bare = account;
    const std::size_t slash = account.find(u'\\');
    const bool qualified = slash != std::u16string::npos && slash > 0;
    if (slash != std::u16string::npos) {
        qualifier = account.substr(0, slash);
        bare = account.substr(slash + 1);
    }
    for (const Authority* a : authorities) {
        const std::u16string name = nameOf(*a);
        if (qualified && !detail::iequal(qualifier, name)) continue;
        if (!qualified && !name.empty() && detail::iequal(bare, name) && !a->prefix.empty())
            return Found{name, makeSid(a->identifierAuthority, a->prefix), SidTypeDomain};
        for (const auto& acc : a->accounts) {
            if (!detail::iequal(acc.name, bare)) continue;
            std::vector<DWORD> sub = a->prefix;
            sub.push_back(acc.rid);
            return Found{name, makeSid(a->identifierAuthority, sub), acc.use};
        }
    }
    return std::nullopt;
}

}  // namespace

void addAccount(const std::u16string& authority, const std::u16string& name, SID_NAME_USE use) {
    auto& st = accounts();
    Authority* a = nullptr;
    if (authority.empty())
        a = &st.computer;
    else if (detail::iequal(authority, kBuiltin))
        a = &st.builtin;
    else
        a = domainNamed(authority);
    if (a == nullptr) return;
    a->accounts.push_back({name, use, a->nextRid++});
}

void addDomain(const std::u16string& name, const std::u16string& controller) {
    auto& st = accounts();
    if (domainNamed(name)) return;
    const DWORD n = static_cast<DWORD>(st.domains.size());
    Authority d{name, 5, {21, 4000 + n, 5000 + n, 6000 + n}, {}, 1100, withoutLeadingBackslashes(controller)};
    d.accounts = {{u"Administrator", SidTypeUser, 500}, {u"Domain Admins", SidTypeGroup, 512},
                  {u"Domain Users", SidTypeGroup, 513}};
    st.domains.push_back(std::move(d));
}

void joinDomain(std::optional<std::u16string> domain) { accounts().joined = std::move(domain); }

const std::vector<AccountLookup>& accountLookups() { return accounts().lookups; }

std::optional<std::u16string> detail::domainController(const char16_t* domainName) {
    const Authority* d = nullptr;
    if (domainName && *domainName)
        d = domainNamed(domainName);
    else if (accounts().joined)
        d = domainNamed(*accounts().joined);
    if (d == nullptr) return std::nullopt;
    return d->controller;
}

std::optional<SID_NAME_USE> detail::localAccountUse(const std::u16string& name) {
    for (const Authority* a : {&accounts().computer, &accounts().builtin})
        for (const auto& account : a->accounts)
            if (detail::iequal(account.name, name)) return account.use;
    return std::nullopt;
}

std::u16string sidText(const void* sid) {
    const BYTE* b = static_cast<const BYTE*>(sid);
    auto decimal = [](std::uint64_t v) {
        std::u16string s;
        do {
            s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
            v /= 10;
        } while (v);
        return s;
    };
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i) authority = (authority << 8) | b[i];
    std::u16string text = u"S-" + decimal(b[0]) + u"-" + decimal(authority);
    for (int i = 0; i < b[1]; ++i) {
        const BYTE* p = b + 8 + 4 * i;
        text += u"-" + decimal(static_cast<DWORD>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24)));
    }
    return text;
}

}  // namespace sim

namespace win {

BOOL LookupAccountNameW(const char16_t* systemName, const char16_t* accountName, PSID sid, DWORD* sidBytes,
                        char16_t* referencedDomain, DWORD* domainChars, SID_NAME_USE* use) {
    if (auto f = sim::detail::enter("LookupAccountNameW", accountName)) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    if (!accountName || !sidBytes || !domainChars || !use) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sim::accounts().lookups.push_back({systemName ? systemName : u"", accountName});
    auto authorities = sim::authoritiesOf(systemName);
    if (!authorities) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    auto found = sim::find(*authorities, accountName);
    if (!found) {
        SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    const DWORD needSid = static_cast<DWORD>(found->sid.size());
    const DWORD needDomain = static_cast<DWORD>(found->domain.size() + 1);
    if (!sid || *sidBytes < needSid || !referencedDomain || *domainChars < needDomain) {
        *sidBytes = needSid;
        *domainChars = needDomain;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(sid, found->sid.data(), needSid);
    std::memcpy(referencedDomain, found->domain.c_str(), needDomain * sizeof(char16_t));
    *sidBytes = needSid;
    *domainChars = needDomain - 1;
    *use = found->use;
    return TRUE;
}

DWORD GetLengthSid(PSID sid) {
    if (auto f = sim::detail::enter("GetLengthSid")) return 0;
    return 8 + 4 * static_cast<DWORD>(static_cast<const BYTE*>(sid)[1]);
}

BOOL CopySid(DWORD destinationBytes, PSID destination, PSID source) {
    if (auto f = sim::detail::enter("CopySid")) {
        SetLastError(static_cast<DWORD>(*f));
        return FALSE;
    }
    const DWORD length = 8 + 4 * static_cast<DWORD>(static_cast<const BYTE*>(source)[1]);
    if (destinationBytes < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(destination, source, length);
    return TRUE;
}

}  // namespace win
