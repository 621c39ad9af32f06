/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and converts them to and from
 * hexadecimal text. Construction and Finish both leave the context initialised, so Add may follow
 * either. A failure is kept in m_Failed, which turns later Adds into no-ops until Finish reports
 * it and starts over.
 */
#include "platform/digest/Sha256.h"

#include "platform/base/Text.h"

#include <openssl/evp.h>

namespace platform
{

namespace
{
EVP_MD_CTX* ContextOf(void* context) { return static_cast<EVP_MD_CTX*>(context); }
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
    // Runs after a failure too, so one failed message does not spoil the next.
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
    return HexText(digest.data(), digest.size());
}

bool ParseSha256Hex(std::string_view text, Sha256Digest& r_digest)
{
    if (text.size() != r_digest.size() * 2)
        return false;
    // Parsed into a local so that r_digest keeps its old value when the text is refused.
    Sha256Digest digest;
    if (!ParseHexText(text, digest.data()))
        return false;
    r_digest = digest;
    return true;
}

} // namespace platform
