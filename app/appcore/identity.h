// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names the program goes by. The organisation and application names
// place the settings (~/.config/tarvoni/Korrimo/settings.ini); the
// application name is also the single-instance key.
namespace Identity {
inline constexpr char organizationName[] = "tarvoni";
inline constexpr char applicationName[] = "Korrimo";
inline constexpr char version[] = TIDVARN_VERSION;
} // namespace Identity
