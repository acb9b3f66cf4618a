// What the simulated network management functions ask of the accounts' domains.
#pragma once

#include <optional>
#include <string>

namespace sim::detail {

// The controller (a computer name without leading backslashes) of the named
// domain, or of the domain this computer is a member of when no name is
// given; none when there is no such domain.
std::optional<std::u16string> domainController(const char16_t* domainName);

}  // namespace sim::detail
