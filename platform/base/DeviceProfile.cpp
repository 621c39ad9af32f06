/*
 * Parses "key = value" text into a map of entries and turns value strings into numbers, byte
 * counts, flags and version parts. FromEnvironment hands over to FromFile and that to FromText, so
 * a profile goes through the same parser whatever its source. A bad line does not stop the
 * parsing: it is recorded as a problem and the next line is read. The value parsers write their
 * result only after accepting the whole text, so what the caller had there survives a bad value.
 */
#include "platform/base/DeviceProfile.h"

#include "platform/base/SmallFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace platform
{

static std::string Trim(const std::string& text)
{
    // Counting '\r' as blank lets files with "\r\n" line ends parse like those with "\n".
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

static std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void DeviceProfile::AddProblem(int line, const std::string& text)
{
    std::string place = m_Name.empty() ? std::string("device profile") : m_Name;
    if (line > 0)
        place += ":" + std::to_string(line);
    m_Problems.push_back(place + ": " + text);
}

DeviceProfile DeviceProfile::FromEnvironment()
{
    const char* path = std::getenv(kEnvironmentVariable);
    if (!path || !path[0])
        return DeviceProfile();
    return FromFile(path);
}

DeviceProfile DeviceProfile::FromFile(const std::string& path)
{
    std::string text;
    int error = 0;
    if (ReadSmallFile(path, kMaxFileSize, text, &error))
        return FromText(text, path);
    // A failed read gives a profile without entries and with one problem, so nothing is replaced
    // but the caller can still log why.
    DeviceProfile profile;
    profile.m_Name = path;
    if (error == EFBIG)
        profile.AddProblem(0, "larger than " + std::to_string(kMaxFileSize) + " bytes, ignored");
    else
        profile.AddProblem(0, std::string("cannot read: ") + std::strerror(error));
    return profile;
}

DeviceProfile DeviceProfile::FromText(const std::string& text, const std::string& name)
{
    DeviceProfile profile;
    profile.m_Name = name;
    int number = 0;
    // Each pass sets start one past the line end. For "a=1" (size 3) start becomes 4 and the loop
    // ends; after a final '\n' one more pass sees an empty line and skips it.
    for (size_t start = 0; start <= text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // Only the first '=' separates, so "a = b=c" gives key "a" and value "b=c". A missing '='
        // and an empty name both end as an empty key.
        size_t equals = line.find('=');
        std::string key = equals == std::string::npos ? std::string() : Lower(Trim(line.substr(0, equals)));
        if (key.empty())
        {
            profile.AddProblem(number, "expected \"key = value\"");
            continue;
        }
        if (profile.m_Entries.count(key))
            profile.AddProblem(number, "\"" + key + "\" given again; this value counts");
        profile.m_Entries[key] = Entry{Trim(line.substr(equals + 1)), number};
    }
    return profile;
}

bool ParseProfileNumber(const std::string& text, uint64_t& r_value)
{
    int base = 10;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        base = 16;
        begin += 2;
    }
    uint64_t value = 0;
    // from_chars takes no blanks, plus sign or "0x", hence the prefix skipped above. A bare "0x"
    // stays in base 10, stops at the 'x' and fails.
    auto [rest, error] = std::from_chars(begin, end, value, base);
    if (error != std::errc() || rest != end || begin == end)
        return false;
    r_value = value;
    return true;
}

bool ParseProfileMegabytes(const std::string& text, uint64_t& r_bytes)
{
    uint64_t mb = 0;
    // The limit is the largest count whose shift by 20 bits still fits in 64.
    if (!ParseProfileNumber(text, mb, UINT64_MAX >> 20))
        return false;
    r_bytes = mb << 20;
    return true;
}

bool ParseProfileBool(const std::string& text, bool& r_value)
{
    std::string lower = Lower(text);
    if (lower == "1" || lower == "true" || lower == "yes")
        r_value = true;
    else if (lower == "0" || lower == "false" || lower == "no")
        r_value = false;
    else
        return false;
    return true;
}

bool ParseProfileVersion(const std::string& text, uint32_t* r_parts, size_t maxParts, uint32_t maxPart)
{
    // Parsed into a local array so that r_parts is untouched on failure. Its zeros fill missing
    // parts: "4.6" with maxParts 3 gives 4, 6, 0.
    uint32_t parts[8] = {};
    if (maxParts == 0 || maxParts > 8)
        return false;
    const char* at = text.data();
    const char* end = at + text.size();
    size_t count = 0;
    for (;;)
    {
        uint64_t value = 0;
        auto [rest, error] = std::from_chars(at, end, value);
        // Checking count before the store keeps the index inside the array. "4." fails here too,
        // as no digit follows the dot.
        if (error != std::errc() || rest == at || value > maxPart || count == maxParts)
            return false;
        parts[count++] = static_cast<uint32_t>(value);
        at = rest;
        if (at == end)
            break;
        if (*at != '.')
            return false;
        ++at;
    }
    for (size_t i = 0; i < maxParts; ++i)
        r_parts[i] = parts[i];
    return true;
}

} // namespace platform
