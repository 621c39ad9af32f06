#include "platform/digest/Sha256.h"

#include <openssl/evp.h>

namespace platform
{

namespace
{
EVP_MD_CTX* ContextOf(void* context) { return static_cast<EVP_MD_CTX*>(context); }

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

Sha256::Sha256() : m_Context(EVP_MD_CTX_new())
{
    m_Failed = !m_Context || EVP_DigestInit_ex(ContextOf(m_Context), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(ContextOf(m_Context)); }

void Sha256::Add(const void* data, std::size_t size)
{
    if (!m_Failed && size > 0)
        m_Failed = EVP_DigestUpdate(ContextOf(m_Context), data, size) != 1;
}

bool Sha256::Finish(Sha256Digest& r_digest)
{
    unsigned length = 0;
    const bool ok = !m_Failed && EVP_DigestFinal_ex(ContextOf(m_Context), r_digest.data(), &length) == 1 &&
                    length == r_digest.size();
    m_Failed = !m_Context || EVP_DigestInit_ex(ContextOf(m_Context), EVP_sha256(), nullptr) != 1;
    return ok;
}

bool Sha256Of(const void* data, std::size_t size, Sha256Digest& r_digest)
{
    Sha256 sha;
    sha.Add(data, size);
    return sha.Finish(r_digest);
}

std::string Sha256Hex(const Sha256Digest& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

bool ParseSha256Hex(std::string_view text, Sha256Digest& r_digest)
{
    if (text.size() != r_digest.size() * 2)
        return false;
    Sha256Digest digest;
    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    r_digest = digest;
    return true;
}

} // namespace platform
