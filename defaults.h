// Built-in addresses. Nobody runs a public relay for this program: the
// default is a name that can never resolve, so nothing is ever sent anywhere
// the user did not configure. `init` offers it as the relay address and
// `update` falls back to it as the download address.
#pragma once

#include <string_view>

namespace ploven {

inline constexpr std::string_view kDefaultRelayURL = "https://relay.invalid";

}  // namespace ploven
