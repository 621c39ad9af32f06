// Password protection for the settings file: the stand-in for the per-user data protection of
// the operating system. A protected value is bound to this user's key and can't be read elsewhere.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace platform
{

enum class UnprotectResult
{
    Plain,     // no mark: a password stored before protection, taken as it stands
    Decrypted, // marked and read back
    Failed,    // marked but unreadable (another user's key, altered or damaged): reads as empty
};

// AES-256-GCM under a random 32-byte key of this user, kept in a 0600 file in a 0700 folder.
// The protected text is kMarker followed by the hex digits of nonce (12 bytes), ciphertext and
// tag (16 bytes); the marker is also authenticated. Nothing here logs or returns a password or the
// key in any message.
class PasswordProtector
{
public:
    static constexpr const char* kMarker = "{protected:1}";
    static constexpr size_t kMaxPasswordSize = 4096; // bytes; longer ones are refused

    // "${XDG_DATA_HOME:-~/.local/share}/brask/protect.key"; empty without a home folder.
    static std::string DefaultKeyPath();

    explicit PasswordProtector(std::string keyPath = DefaultKeyPath()) : m_KeyPath(std::move(keyPath)) {}

    static bool IsProtected(const std::string& stored); // starts with kMarker

    // The protected form of `plain`; an empty password stays empty. Creates the key file on first
    // use. A key file of this user that holds no key (cut short, say) is kept under another name
    // (SetFileAside) and a new key made; `r_warning` (when given) then says so once, for the
    // caller to log. False, with `r_stored` empty, when no key can be had: the caller must then
    // not store the plain text instead.
    bool Protect(const std::string& plain, std::string& r_stored, std::string* r_error = nullptr,
                 std::string* r_warning = nullptr) const;

    // Reads a stored slot. Never creates a key. On Failed `r_plain` is empty and `r_warning` (when
    // given) says why, without the value.
    UnprotectResult Unprotect(const std::string& stored, std::string& r_plain, std::string* r_warning = nullptr) const;

    const std::string& KeyPath() const { return m_KeyPath; }

private:
    std::string m_KeyPath;
};

} // namespace platform
