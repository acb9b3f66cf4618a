// Names of the vault system's own registry locations.
#pragma once

// HKEY_LOCAL_MACHINE / HKEY_CURRENT_USER product key.
inline constexpr const char16_t* kProductKey = u"Software\\Marrowdale\\Applications\\Fennicor Veltrane";
