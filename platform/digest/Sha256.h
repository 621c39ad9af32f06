// SHA-256 (OpenSSL's libcrypto): a digest taken in pieces, and the digest's hexadecimal text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256
{
public:
    Sha256();  // ready for the first bytes
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const void* data, std::size_t size);
    // The digest of everything added since construction or the last Finish, which starts over.
    // False only when the library failed (out of memory).
    bool Finish(Sha256Digest& r_digest);

private:
    void* m_Context; // EVP_MD_CTX
    bool m_Failed = false;
};

// The digest of one buffer; false only when the library failed.
bool Sha256Of(const void* data, std::size_t size, Sha256Digest& r_digest);

// 64 lower-case hex digits.
std::string Sha256Hex(const Sha256Digest& digest);

// Reads 64 hex digits of either case, nothing else; false for any other text.
bool ParseSha256Hex(std::string_view text, Sha256Digest& r_digest);

} // namespace platform
