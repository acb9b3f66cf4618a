// Accounts, domains and domain controllers of the simulated Windows.
//
// A fresh machine is a workgroup computer (named as GetComputerNameW names it)
// with the accounts Administrator, Guest and tester, the BUILTIN aliases
// Administrators, Users and Guests, and the well-known groups Everyone and
// NT AUTHORITY\SYSTEM. No domain exists until a test adds one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/security.h"

namespace sim {

// The authority of an account: this computer, the built-in domain, or a named domain.
inline constexpr const char16_t* kThisComputer = u"";
inline constexpr const char16_t* kBuiltin = u"BUILTIN";

// Adds an account of `authority` (kThisComputer, kBuiltin or a domain added with addDomain).
void addAccount(const std::u16string& authority, const std::u16string& name, SID_NAME_USE use);

// A domain whose controller `controller` (a computer name, without leading backslashes)
// answers account lookups for the domain's accounts, asked by the domain name or
// by the controller's name.
void addDomain(const std::u16string& name, const std::u16string& controller);

// Makes this computer a member of a domain added with addDomain: the local lookup
// then also finds that domain's accounts, and NetGetDCName names its controller.
// nullopt makes it a workgroup computer again.
void joinDomain(std::optional<std::u16string> domain);

struct AccountLookup {
    std::u16string system;  // the system name asked, empty for the local computer
    std::u16string account;
};
inline bool operator==(const AccountLookup& a, const AccountLookup& b) {
    return a.system == b.system && a.account == b.account;
}
// Every LookupAccountNameW call that got past fault injection, in order.
const std::vector<AccountLookup>& accountLookups();

// The text form (S-1-...) of a SID.
std::u16string sidText(const void* sid);

}  // namespace sim
