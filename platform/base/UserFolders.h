// The per-user folders of the XDG base-directory rules, where the registry store, the key of
// protected passwords and the single-instance lock live.
#pragma once

#include <string>

namespace platform
{

// $envName when it is set to an absolute path, else $HOME followed by homeRelative
// (for example UserFolder("XDG_CONFIG_HOME", ".config")). No trailing '/'.
// Empty when neither gives an absolute path.
std::string UserFolder(const char* envName, const char* homeRelative);

std::string ConfigHome(); // ${XDG_CONFIG_HOME:-~/.config}
std::string DataHome();   // ${XDG_DATA_HOME:-~/.local/share}
std::string CacheHome();  // ${XDG_CACHE_HOME:-~/.cache}

} // namespace platform
