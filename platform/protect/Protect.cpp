/*
 * Turns a password into marked hex text and back with AES-256-GCM, under a key read from its file
 * whenever one is needed. Protect makes a new key when the file is missing or unusable, encrypts
 * under a fresh nonce and joins marker, nonce, ciphertext and tag. Unprotect passes unmarked text
 * through; otherwise it splits those parts and hands out text only once RunGcm has accepted the
 * tag. The object itself holds nothing but the key path.
 */
#include "platform/protect/Protect.h"

#include "platform/base/PrivateFolder.h"
#include "platform/base/SmallFile.h"
#include "platform/base/Text.h"
#include "platform/base/UserFolders.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform
{

namespace
{

const size_t kKeySize = 32;
const size_t kNonceSize = 12;
const size_t kTagSize = 16;

// The key in memory, wiped when it goes.
struct Key
{
    unsigned char bytes[kKeySize];
    Key() = default;
    // OPENSSL_cleanse is used because a plain memset on memory about to go may be optimised away.
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// A byte buffer that held plain text, wiped when it goes.
struct SecretBytes
{
    std::vector<unsigned char> bytes;
    explicit SecretBytes(size_t size) : bytes(size) {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool SetText(std::string* r_text, const std::string& text)
{
    if (r_text)
        *r_text = text;
    return false;
}

std::string Describe(const std::string& path, int error) { return path + ": " + std::strerror(error); }

enum class KeyRead
{
    Ok,
    Missing,
    // The file can't be opened or examined, isn't a regular file or belongs to another user: it is
    // left alone, and Protect fails rather than make a new key.
    Bad,
    Unusable, // a key file of this user that holds no key (cut short, too long, unreadable)
};

// The checks run on the open descriptor, not on the path, so the file that is checked is the one
// that is read. `r_key` holds a key only on Ok.
KeyRead ReadKey(const std::string& path, Key& r_key, std::string* r_error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        int error = errno;
        SetText(r_error, error == ENOENT ? "no key file " + path : Describe(path, error));
        return error == ENOENT ? KeyRead::Missing : KeyRead::Bad;
    }
    struct stat info;
    KeyRead result = KeyRead::Bad;
    if (fstat(fd, &info) != 0)
        SetText(r_error, Describe(path, errno));
    else if (!S_ISREG(info.st_mode) || info.st_uid != geteuid())
        SetText(r_error, path + ": not a key file of this user");
    else if (info.st_size != static_cast<off_t>(kKeySize))
    {
        SetText(r_error, path + ": key file has the wrong size");
        result = KeyRead::Unusable;
    }
    else
    {
        if ((info.st_mode & 0077) != 0)
            fchmod(fd, 0600); // our own key, left readable by someone: close it again
        if (ReadFully(fd, r_key.bytes, kKeySize))
            result = KeyRead::Ok;
        else
        {
            SetText(r_error, path + ": cannot read the key file");
            result = KeyRead::Unusable;
        }
    }
    close(fd);
    return result;
}

// O_EXCL keeps an existing key from being overwritten. Losing the race to another process means
// reading that one's key into `r_key`, over the random bytes drawn here, so that both use the same
// key.
bool CreateKey(const std::string& path, Key& r_key, std::string* r_error)
{
    // A relative path is refused, and so is a file right under the root, whose folder part would
    // come out empty.
    size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == 0)
        return SetText(r_error, "no place for the key file");
    if (!MakePrivateFolder(path.substr(0, slash), r_error))
        return false;
    if (RAND_bytes(r_key.bytes, static_cast<int>(kKeySize)) != 1)
        return SetText(r_error, "no random bytes for a key");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST)
        return ReadKey(path, r_key, r_error) == KeyRead::Ok; // made meanwhile by another process
    if (fd < 0)
        return SetText(r_error, Describe(path, errno));
    // When a failed write leaves errno at 0, EIO takes its place, or the failure would pass as
    // success.
    int error = WriteFully(fd, r_key.bytes, kKeySize) ? 0 : (errno ? errno : EIO);
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (error)
    {
        unlink(path.c_str()); // a half-written key would make every later value unreadable
        return SetText(r_error, Describe(path, error));
    }
    return true;
}

std::string Hex(const unsigned char* bytes, size_t size) { return HexText(bytes, size); }

bool FromHex(const char* text, size_t size, std::vector<unsigned char>& r_bytes)
{
    if (size % 2)
        return false;
    r_bytes.resize(size / 2);
    return ParseHexText(std::string_view(text, size), r_bytes.data());
}

const unsigned char* MarkerBytes() { return reinterpret_cast<const unsigned char*>(PasswordProtector::kMarker); }
int MarkerSize() { return static_cast<int>(std::strlen(PasswordProtector::kMarker)); }

// AES-256-GCM over `size` bytes of `in` into `out` (room for `size`, never null), the marker as
// authenticated data. Encrypting fills `tag`; decrypting checks it, false when it doesn't match.
bool RunGcm(bool encrypt, const Key& key, const unsigned char* nonce, const unsigned char* in, size_t size,
            unsigned char* out, unsigned char* tag)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    EVP_CIPHER_CTX* c = context.get();
    int done = 0, last = 0;
    int mode = encrypt ? 1 : 0;
    // The order counts: cipher, nonce length, key and nonce, then the marker with a null output,
    // which makes it authenticated data, then the text. Decrypting sets the expected tag before
    // the final call, which checks it; encrypting can fetch the tag only after that call. When a
    // bad tag shows, `out` has already been written, so a caller must not use it on false.
    bool ok = c && EVP_CipherInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, mode) == 1 &&
              EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_CipherInit_ex(c, nullptr, nullptr, key.bytes, nonce, mode) == 1 &&
              EVP_CipherUpdate(c, nullptr, &done, MarkerBytes(), MarkerSize()) == 1 &&
              EVP_CipherUpdate(c, out, &done, in, static_cast<int>(size)) == 1 &&
              (encrypt || EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1) &&
              EVP_CipherFinal_ex(c, out + done, &last) == 1 &&
              (!encrypt || EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1);
    // GCM adds no padding, so the two output counts must add up to the input size.
    return ok && static_cast<size_t>(done + last) == size;
}

} // namespace

std::string PasswordProtector::DefaultKeyPath()
{
    std::string data = DataHome();
    return data.empty() ? data : data + "/brask/protect.key";
}

bool PasswordProtector::IsProtected(const std::string& stored) { return stored.rfind(kMarker, 0) == 0; }

bool PasswordProtector::Protect(const std::string& plain, std::string& r_stored, std::string* r_error,
                                std::string* r_warning) const
{
    r_stored.clear();
    if (plain.empty())
        return true;
    if (plain.size() > kMaxPasswordSize)
        return SetText(r_error, "password too long to protect");
    Key key;
    std::string error;
    KeyRead read = ReadKey(m_KeyPath, key, &error);
    if (read == KeyRead::Unusable)
    {
        // Kept for whoever wants to look at it; values protected under it read as empty anyway.
        std::string aside;
        if (!SetFileAside(m_KeyPath, aside))
            return SetText(r_error, error + "; it could not be moved aside");
        SetText(r_warning, error + "; kept as " + aside + ", a new key was made (passwords protected before read as empty)");
        // Counts as missing from here on, so the test below makes the new key at the path just
        // freed.
        read = KeyRead::Missing;
    }
    if (read == KeyRead::Bad || (read == KeyRead::Missing && !CreateKey(m_KeyPath, key, &error)))
        return SetText(r_error, error);

    // A nonce that repeats under one key breaks GCM's secrecy and its authentication, so each call
    // draws a new one. Protecting the same password twice therefore gives different text.
    unsigned char nonce[kNonceSize], tag[kTagSize];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return SetText(r_error, "no random bytes for a nonce");
    std::vector<unsigned char> cipher(plain.size());
    if (!RunGcm(true, key, nonce, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), cipher.data(), tag))
        return SetText(r_error, "encryption failed");
    // A 5-byte password gives 13 marker characters, 24 nonce digits, 10 ciphertext digits and 32
    // tag digits, 79 characters in all.
    r_stored = std::string(kMarker) + Hex(nonce, sizeof nonce) + Hex(cipher.data(), cipher.size()) + Hex(tag, sizeof tag);
    return true;
}

UnprotectResult PasswordProtector::Unprotect(const std::string& stored, std::string& r_plain, std::string* r_warning) const
{
    r_plain.clear();
    if (!IsProtected(stored))
    {
        r_plain = stored;
        return UnprotectResult::Plain;
    }
    auto fail = [&](const std::string& why) {
        SetText(r_warning, "protected password unreadable (" + why + "); it reads as empty");
        return UnprotectResult::Failed;
    };
    // The upper bound is 2 * (12 + 4096 + 16) = 8248 digits, tested before anything is decoded. At
    // least 28 bytes must come out, or the subtraction for `cipherSize` below would wrap around.
    size_t hexSize = stored.size() - static_cast<size_t>(MarkerSize());
    std::vector<unsigned char> bytes;
    if (hexSize > 2 * (kNonceSize + kMaxPasswordSize + kTagSize) ||
        !FromHex(stored.data() + MarkerSize(), hexSize, bytes) || bytes.size() < kNonceSize + kTagSize)
        return fail("damaged value");

    Key key;
    std::string error;
    if (ReadKey(m_KeyPath, key, &error) != KeyRead::Ok)
        return fail(error); // an unusable key is set aside by the next Protect

    const unsigned char* nonce = bytes.data();
    const unsigned char* cipher = nonce + kNonceSize;
    // 33 decoded bytes leave 33 - 12 - 16 = 5 of ciphertext; 28 leave none, which decrypts to an
    // empty password if the tag fits.
    size_t cipherSize = bytes.size() - kNonceSize - kTagSize;
    unsigned char tag[kTagSize];
    std::memcpy(tag, cipher + cipherSize, kTagSize);
    SecretBytes plain(cipherSize + 1); // never empty: data() must point somewhere
    if (!RunGcm(false, key, nonce, cipher, cipherSize, plain.bytes.data(), tag))
        return fail("another user's key, or an altered value");
    // Taking `cipherSize` and not the buffer's size leaves out the spare byte.
    r_plain.assign(reinterpret_cast<const char*>(plain.bytes.data()), cipherSize);
    return UnprotectResult::Decrypted;
}

} // namespace platform
