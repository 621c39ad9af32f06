/*
 * Checks SHA-256 against known digests, computed in one call and piecewise through Add and Finish,
 * and the conversion between a digest and its hex text. Finish also resets the hasher, so one
 * object can serve several messages.
 */
#include "platform/digest/Sha256.h"

#include <gtest/gtest.h>

#include <string>

using platform::Sha256Digest;

TEST(Sha256, known_digests_whole_and_in_pieces_and_their_hex_text)
{
    struct Case
    {
        std::string data;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
    {
        Sha256Digest whole{}, pieces{};
        ASSERT_TRUE(platform::Sha256Of(c.data.data(), c.data.size(), whole));
        EXPECT_EQ(platform::Sha256Hex(whole), c.hex);
        platform::Sha256 sha;
        // 4093 is no multiple of the 64-byte block (63 x 64 + 61), so pieces end inside a block
        // and the remainder must be carried into the next Add. Empty data skips the loop and tests
        // Finish without any Add.
        for (size_t at = 0; at < c.data.size(); at += 4093)
            sha.Add(c.data.data() + at, std::min<size_t>(4093, c.data.size() - at));
        ASSERT_TRUE(sha.Finish(pieces));
        EXPECT_EQ(pieces, whole);
        sha.Add("abc", 3); // Finish started over
        ASSERT_TRUE(sha.Finish(pieces));
        EXPECT_EQ(platform::Sha256Hex(pieces), cases[1].hex);
    }
}

TEST(Sha256, hex_text_is_read_in_either_case_and_nothing_else)
{
    const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = lower;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    Sha256Digest a{}, b{};
    ASSERT_TRUE(platform::ParseSha256Hex(lower, a));
    ASSERT_TRUE(platform::ParseSha256Hex(upper, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(platform::Sha256Hex(a), lower);
    const Sha256Digest kept = a;
    // Lengths 63 and 65, and texts of the right length with a bad character at the start or the
    // end. The bad last character comes after 63 good digits, where a parser writing as it goes
    // would already have changed the digest.
    for (const std::string& bad : {std::string(), lower.substr(1), lower + "0", " " + lower.substr(1),
                                   lower.substr(0, 63) + "g", lower.substr(0, 63) + "\n"})
    {
        EXPECT_FALSE(platform::ParseSha256Hex(bad, a)) << bad;
        EXPECT_EQ(a, kept) << "a refused text leaves the digest as it was";
    }
}
