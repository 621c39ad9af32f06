// The device profile: a text file, named by $BRASK_DEVICE_PROFILE, whose "key = value" lines
// replace figures that the host detection and the graphics probe would find. Keys are grouped by
// prefix ("host.", "gfx."); each service applies its own keys from one table and reports the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace platform
{

// Holds the parsed lines and the problems met while reading and applying them (with file and line),
// for the caller to log. Values are plain text, never secrets.
class DeviceProfile
{
public:
    static constexpr const char* kEnvironmentVariable = "BRASK_DEVICE_PROFILE";
    static constexpr size_t kMaxFileSize = 64 * 1024;

    DeviceProfile() = default;                                  // empty: nothing replaced
    static DeviceProfile FromEnvironment();                     // empty when the variable is unset
    static DeviceProfile FromFile(const std::string& path);
    // Lines: "key = value", blank lines, and comments starting with '#' or ';'. Keys are
    // case-insensitive; a repeated key keeps its last value.
    static DeviceProfile FromText(const std::string& text, const std::string& name);

    struct Entry
    {
        std::string value;
        int line = 0;
    };
    const std::map<std::string, Entry>& Entries() const { return m_Entries; }
    const std::vector<std::string>& Problems() const { return m_Problems; }
    void AddProblem(int line, const std::string& text);

private:
    std::string m_Name;                                         // file name, for the problems
    std::map<std::string, Entry> m_Entries;                     // key (lower case) to value
    std::vector<std::string> m_Problems;
};

// One key that a service understands: `apply` stores the value in the record, false when the
// value does not parse (the record is then left as it was).
template <class Record>
struct ProfileKey
{
    const char* key;
    bool (*apply)(Record& record, const std::string& value);
};

// Applies every entry whose key starts with `prefix`; keys of that prefix missing from the table
// and values that don't parse become problems of the profile.
template <class Record, size_t N>
void ApplyProfile(DeviceProfile& profile, const char* prefix, const ProfileKey<Record> (&keys)[N],
                  Record& record)
{
    const std::string start = prefix;
    for (const auto& [key, entry] : profile.Entries())
    {
        if (key.compare(0, start.size(), start) != 0)
            continue;
        const ProfileKey<Record>* found = nullptr;
        for (const ProfileKey<Record>& candidate : keys)
            if (key == candidate.key)
                found = &candidate;
        if (!found)
            profile.AddProblem(entry.line, "unknown key \"" + key + "\"");
        else if (!found->apply(record, entry.value))
            profile.AddProblem(entry.line, "bad value \"" + entry.value + "\" for \"" + key + "\"");
    }
}

// Value parsers shared by the key tables; locale-independent, whole text or failure.
bool ParseProfileNumber(const std::string& text, uint64_t& r_value);   // decimal, or hex with 0x
template <class T>                                                      // and at most `most`
bool ParseProfileNumber(const std::string& text, T& r_value, uint64_t most = std::numeric_limits<T>::max())
{
    uint64_t value = 0;
    if (!ParseProfileNumber(text, value) || value > most)
        return false;
    r_value = static_cast<T>(value);
    return true;
}
bool ParseProfileMegabytes(const std::string& text, uint64_t& r_bytes); // MiB, given as bytes
bool ParseProfileBool(const std::string& text, bool& r_value);         // 1/0, true/false, yes/no
// Up to `maxParts` decimal numbers joined by '.', each at most `maxPart`; missing parts are 0.
bool ParseProfileVersion(const std::string& text, uint32_t* r_parts, size_t maxParts, uint32_t maxPart);

} // namespace platform
