/*
 * Checks how PasswordProtector turns passwords into marked hex text and back, using real key files
 * in scratch folders. Protect makes the key file when it first needs one, while Unprotect works
 * only with a key that is already there. Unprotect tells three outcomes apart: text without the
 * marker passes through, a valid value is decrypted, and anything else gives an empty password.
 * The key lives on disk and not just in the object, so the order of calls on one path matters.
 */
#include "platform/protect/Protect.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using platform::PasswordProtector;
using platform::UnprotectResult;
using platform_test::FreshFolder;
using platform_test::ModeOf;
using platform_test::ReadText;

namespace
{

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The protector can be const although this call may create its key file. A failure is recorded
// with its error text, and the caller still gets whatever was stored.
std::string Protected(const PasswordProtector& protector, const std::string& plain)
{
    std::string stored, error;
    EXPECT_TRUE(protector.Protect(plain, stored, &error)) << error;
    return stored;
}

} // namespace

TEST(Protect, passwords_round_trip_under_a_new_private_key_and_never_show_in_the_stored_form)
{
    std::string folder = FreshFolder("protect_round_trip");
    PasswordProtector protector(folder + "/data/brask/protect.key");
    // The samples cover plain ASCII, multi-byte UTF-8, an embedded zero byte and the longest
    // accepted password, 4096 bytes. The explicit length 8 is needed because the string would
    // otherwise end at the zero after "with".
    for (const std::string& plain : {std::string("hunter2"), std::string("p\xC3\xA4sswort \xE2\x82\xAC"),
                                     std::string("with\0nul", 8), std::string(4096, 'x')})
    {
        std::string stored = Protected(protector, plain);
        EXPECT_TRUE(PasswordProtector::IsProtected(stored));
        EXPECT_EQ(stored.find(plain), std::string::npos);
        EXPECT_NE(Protected(protector, plain), stored); // a fresh nonce each time
        std::string back;
        EXPECT_EQ(protector.Unprotect(stored, back), UnprotectResult::Decrypted);
        EXPECT_EQ(back, plain);
    }
    // FreshFolder made only the outer folder, so these modes come from Protect creating the key
    // and its parent folders. The key is 32 raw bytes.
    EXPECT_EQ(ModeOf(protector.KeyPath()), 0600u);
    EXPECT_EQ(ModeOf(folder + "/data/brask"), 0700u);
    EXPECT_EQ(ReadText(protector.KeyPath()).size(), 32u);

    std::string stored, error;
    // One byte over the limit is refused outright, not cut to 4096, and yields no stored text.
    EXPECT_FALSE(protector.Protect(std::string(4097, 'x'), stored, &error));
    EXPECT_TRUE(stored.empty());
}

TEST(Protect, empty_and_unmarked_slots_pass_through_without_a_key)
{
    std::string folder = FreshFolder("protect_plain");
    PasswordProtector protector(folder + "/brask/protect.key");
    std::string stored = "x", plain;
    // An empty password is stored as empty text, with no marker. The last check of this test shows
    // that this needs no key either.
    EXPECT_TRUE(protector.Protect("", stored));
    EXPECT_EQ(stored, "");
    EXPECT_EQ(protector.Unprotect("", plain), UnprotectResult::Plain);
    EXPECT_EQ(plain, "");
    // Text without the marker is handed back unchanged, so a password stored before protection was
    // in use can still be read.
    EXPECT_EQ(protector.Unprotect("old plain password", plain), UnprotectResult::Plain);
    EXPECT_EQ(plain, "old plain password");

    std::string warning;
    // The 56 zeros are well-formed enough to get as far as the key lookup, so the warning is about
    // the key file and not the value's format.
    EXPECT_EQ(protector.Unprotect(std::string(PasswordProtector::kMarker) + std::string(56, '0'), plain, &warning),
              UnprotectResult::Failed);
    EXPECT_NE(warning.find("no key file"), std::string::npos) << warning;
    EXPECT_FALSE(Exists(protector.KeyPath())); // reading never makes a key
}

TEST(Protect, altered_damaged_and_foreign_values_read_as_empty_with_a_warning_that_shows_nothing)
{
    std::string folder = FreshFolder("protect_tampered");
    PasswordProtector mine(folder + "/mine/protect.key");
    PasswordProtector theirs(folder + "/theirs/protect.key");
    const std::string secret = "s3cret-Pa55";
    std::string stored = Protected(mine, secret);
    const std::string marker = PasswordProtector::kMarker;
    // Index of the first hex digit after the marker. The nonce takes 24 digits from here and the
    // ciphertext follows it.
    const size_t body = marker.size();

    // Replaces one hex digit with a different one: '0' becomes '1' and anything else becomes '0'.
    // The value stays valid hex of the same length, so only the authentication of the content can
    // reject it.
    auto flip = [&](size_t at) {
        std::string changed = stored;
        changed[at] = changed[at] == '0' ? '1' : '0';
        return changed;
    };
    // Dropping two digits removes one whole byte, while dropping one leaves half a byte. The "zz"
    // case keeps the length and spoils only the first byte.
    struct Case
    {
        const char* what;
        std::string value;
        const PasswordProtector* reader;
    } cases[] = {
        {"nonce altered", flip(body + 3), &mine},
        {"ciphertext altered", flip(body + 24 + 2), &mine},
        {"tag altered", flip(stored.size() - 1), &mine},
        {"cut short", stored.substr(0, stored.size() - 2), &mine},
        {"odd length", stored.substr(0, stored.size() - 1), &mine},
        {"not hex", stored.substr(0, body) + "zz" + stored.substr(body + 2), &mine},
        {"marker only", marker, &mine},
        {"too long", marker + std::string(20000, 'a'), &mine},
        {"another user's key", stored, &theirs},
    };
    // Without a key of its own the last reader would fail for lack of a key file, and the case of
    // a wrong key would go untested.
    Protected(theirs, "makes their key");
    for (const Case& c : cases)
    {
        // Starting with text in the output shows that a failure clears it and doesn't merely leave
        // it alone.
        std::string plain = "left over", warning;
        EXPECT_EQ(c.reader->Unprotect(c.value, plain, &warning), UnprotectResult::Failed) << c.what;
        EXPECT_EQ(plain, "") << c.what;
        EXPECT_FALSE(warning.empty()) << c.what;
        EXPECT_EQ(warning.find(secret), std::string::npos) << c.what;
        // The first 16 digits of the stored body stand in for quoting the value, which a warning
        // must not do since it may end up in a log.
        EXPECT_EQ(warning.find(stored.substr(body, 16)), std::string::npos) << c.what << ": " << warning;
    }
    std::string plain;
    EXPECT_EQ(mine.Unprotect(stored, plain), UnprotectResult::Decrypted); // the original still reads
    EXPECT_EQ(plain, secret);
}

TEST(Protect, a_key_file_cut_short_is_kept_aside_and_a_new_key_made_once)
{
    std::string folder = FreshFolder("protect_bad_keys");
    std::string shortKey = folder + "/short.key";
    // 31 bytes is one short of a key. The name ".unusable" is also taken already, which forces the
    // next free name, ".unusable.2".
    platform_test::WriteText(shortKey, std::string(31, 'k'));
    platform_test::WriteText(shortKey + ".unusable", "an earlier one");
    PasswordProtector protector(shortKey);
    std::string plain, stored, error, warning;
    EXPECT_EQ(protector.Unprotect(std::string(PasswordProtector::kMarker) + std::string(56, '0'), plain),
              UnprotectResult::Failed);                              // reading sets nothing aside
    // Only Protect may replace the bad key, since it needs a working one to go on. The damaged
    // file is renamed before the new key takes its path.
    EXPECT_TRUE(protector.Protect("secret", stored, &error, &warning)) << error;
    EXPECT_EQ(warning, shortKey + ": key file has the wrong size; kept as " + shortKey +
                           ".unusable.2, a new key was made (passwords protected before read as empty)");
    EXPECT_EQ(ReadText(shortKey + ".unusable.2"), std::string(31, 'k')); // kept: older values may need it
    EXPECT_EQ(ReadText(shortKey + ".unusable"), "an earlier one");
    EXPECT_EQ(ModeOf(shortKey), 0600u);
    EXPECT_EQ(protector.Unprotect(stored, plain), UnprotectResult::Decrypted);
    EXPECT_EQ(plain, "secret");
    // Cleared so that the first call's text can't pass for a new warning. The second call finds a
    // key of the right size and has nothing to report.
    warning.clear();
    EXPECT_TRUE(protector.Protect("again", stored, &error, &warning));
    EXPECT_EQ(warning, "") << "one warning";
}

TEST(Protect, key_files_of_no_use_to_this_user_are_refused)
{
    std::string folder = FreshFolder("protect_refused_keys");
    std::string target = folder + "/target.key";
    // The target has the right size for a key, so the link is refused for being a link and not for
    // its content.
    platform_test::WriteText(target, std::string(32, 'k'));
    std::string link = folder + "/link.key";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    for (const std::string& path : {link, folder})
    {
        PasswordProtector protector(path);
        std::string stored = "x", error;
        EXPECT_FALSE(protector.Protect("secret", stored, &error)) << path;
        EXPECT_EQ(stored, "");
        EXPECT_EQ(error.find("secret"), std::string::npos);
    }
    EXPECT_EQ(ReadText(target), std::string(32, 'k'));

    std::string loose = folder + "/loose/protect.key";
    PasswordProtector protector(loose);
    std::string stored = Protected(protector, "secret");
    // A key file that others can read is still used, but its mode is set back to 0600. Unprotect
    // can therefore change the file's permissions even though it only reads the key.
    chmod(loose.c_str(), 0644);
    std::string plain;
    EXPECT_EQ(protector.Unprotect(stored, plain), UnprotectResult::Decrypted);
    EXPECT_EQ(ModeOf(loose), 0600u);
}

TEST(Protect, default_key_lives_in_the_users_data_folder)
{
    // Only paths are asked for here, so nothing is created in this folder. The variable must be
    // set before the default protector is constructed below.
    platform_test::ScopedEnv data("XDG_DATA_HOME", "/tmp/some-data");
    EXPECT_EQ(PasswordProtector::DefaultKeyPath(), "/tmp/some-data/brask/protect.key");
    EXPECT_EQ(PasswordProtector().KeyPath(), "/tmp/some-data/brask/protect.key");
}
