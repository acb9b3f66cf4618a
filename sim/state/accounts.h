// What the simulated network management functions ask of the accounts' domains.
#pragma once

#include <optional>
#include <string>

#include "win/security.h"

namespace sim::detail {

// The controller (a computer name without leading backslashes) of the named
// domain, or of the domain this computer is a member of when no name is
// given; none when there is no such domain.
std::optional<std::u16string> domainController(const char16_t* domainName);

// The kind of the account of this computer, or of the built-in domain, that
// bears this name (case-insensitively); none when no such account exists.
std::optional<SID_NAME_USE> localAccountUse(const std::u16string& name);

}  // namespace sim::detail
