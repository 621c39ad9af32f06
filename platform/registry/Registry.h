// The current user's registry as small text files: string values under keys, the stand-in for
// the Windows registry below HKEY_CURRENT_USER. Key and value names compare without regard to
// case (ASCII and Latin-1 folded). The installer and the game read and write the same files:
//
//   file of key "Software\Brask\Ed":  <store>/software/brask/ed.reg
//   <store>                           $BRASK_REGISTRY_DIR when absolute, else ${XDG_CONFIG_HOME:-~/.config}
//   each key component                case-folded; bytes below 0x80 other than [a-z0-9 _-] as %xx
//                                     (so "." is "%2e" and no component can end in ".reg")
//   folders made here                 0700; key files 0600, replaced through a temporary file
//
// A key file is UTF-8 text, one value a line: name=value. In both, "\\", "\n" and "\r" stand for
// a backslash, LF and CR, "\uXXXX" for another control unit or a lone surrogate; a name escapes
// '=' as "\=" and a leading ';' as "\u003b". Lines starting with ';' are comments; they and any
// line that is not a value are kept as they are when the file is rewritten.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

constexpr const char* kRegistryDirVariable = "BRASK_REGISTRY_DIR";
constexpr size_t kRegistryFileLimit = 1 << 20; // bytes of one key file, read or written

// The folder holding the store; empty when neither the variable nor a home folder gives one.
std::string RegistryStoreFolder();

// The file of a key. False for a refused key: empty, or with a component that is empty (one
// trailing '\' is allowed), ".", "..", or holds '/' or a zero unit.
bool RegistryKeyFile(std::u16string_view key, std::string& file);

// The value of name under key. False when the key, its file or the value is missing, the name
// is empty, or the file is unreadable or above the limit.
bool RegistryGetString(std::u16string_view key, std::u16string_view name, std::u16string& value);

// Sets the value, creating the key and its parents as needed. A value whose name exists in
// another case keeps the stored spelling. A key file above the limit is kept under another name
// (SetFileAside) and the key starts afresh, which `r_warning` (when given) says, for the caller
// to log. False (nothing changed) on a refused key or empty name, an unreadable file, or a
// failed write.
bool RegistrySetString(std::u16string_view key, std::u16string_view name, std::u16string_view value,
                       std::string* r_warning = nullptr);

} // namespace platform
