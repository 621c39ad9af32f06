/*
 * Keeps string values in text files, one per key, below a store folder. RegistryKeyFile turns a
 * key into a path and ReadKeyFile splits that file into KeyLine records; the getter returns the
 * first value whose name matches without regard to case. The setter does the same read, replaces
 * or appends one line and writes the whole file again, so comments and lines it can't parse
 * survive. Escape and Unescape are inverses that keep a value on one line, so a change to one
 * needs the same change in the other.
 */
#include "platform/registry/Registry.h"

#include "platform/base/SmallFile.h"

#include "platform/base/Text.h"
#include "platform/base/UserFolders.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform
{

std::string RegistryStoreFolder()
{
    const char* folder = std::getenv(kRegistryDirVariable);
    if (folder && folder[0] == '/')
        return folder;
    return ConfigHome();
}

// One key component as a file name: folded, with every byte outside [a-z0-9 _-] below 0x80
// percent-encoded.
static std::string EncodeComponent(std::u16string_view component)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The percent sign is encoded too, so two different folded names can't share a file: a.b
    // becomes a%2eb, while a%2eb becomes a%252eb.
    for (unsigned char byte : FoldUtf8(Utf16ToUtf8(component)))
    {
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == ' ' ||
            byte == '_' || byte == '-' || byte >= 0x80)
            out.push_back(static_cast<char>(byte));
        else
        {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

bool RegistryKeyFile(std::u16string_view key, std::string& file)
{
    file.clear();
    if (!key.empty() && key.back() == u'\\')
        key.remove_suffix(1);
    if (key.empty())
        return false;
    const std::string store = RegistryStoreFolder();
    if (store.empty())
        return false;
    std::string path = store;
    size_t start = 0;
    for (;;)
    {
        size_t end = key.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = key.size();
        const std::u16string_view component = key.substr(start, end - start);
        // The length of 2 is given because the literal would otherwise end at its NUL, and that
        // character would go unchecked.
        if (component.empty() || component == u"." || component == u".." ||
            component.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos)
            return false;
        path += '/';
        path += EncodeComponent(component);
        if (end == key.size())
            break;
        start = end + 1;
    }
    file = path + ".reg";
    return true;
}

static void AppendEscape(std::u16string& out, char16_t unit)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(unit >> shift) & 15];
}

// In a name, an equals sign would end it too soon and a leading semicolon would turn the line into
// a comment; in a value neither has a meaning, so both stay as they are.
static std::u16string Escape(std::u16string_view text, bool isName)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        // A proper surrogate pair is copied whole; a lone half has no valid UTF-8 form, so it is
        // written as a numbered escape.
        const bool paired = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (unit == u'\\')
            out += u"\\\\";
        else if (unit == u'\n')
            out += u"\\n";
        else if (unit == u'\r')
            out += u"\\r";
        else if (isName && unit == u'=')
            out += u"\\=";
        else if (isName && i == 0 && unit == u';')
            AppendEscape(out, unit);
        else if (paired)
        {
            out += unit;
            out += text[++i];
        }
        else if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF))
            AppendEscape(out, unit);
        else
            out += unit;
    }
    return out;
}

static int HexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

static bool Unescape(std::u16string_view text, std::u16string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'\\')
        {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case u'\\': out += u'\\'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u'=': out += u'='; break;
        case u'u':
        {
            // `i` stands on the u, so five units must be left: the u and its four digits.
            if (text.size() - i < 5)
                return false;
            char16_t unit = 0;
            for (size_t k = 1; k <= 4; ++k)
            {
                const int digit = HexDigit(text[i + k]);
                if (digit < 0)
                    return false;
                unit = static_cast<char16_t>(unit << 4 | digit);
            }
            out += unit;
            i += 4;
            break;
        }
        default: return false;
        }
    }
    return true;
}

namespace
{

// One line of a key file; lines that are no value are carried through unchanged.
struct KeyLine
{
    std::string raw;
    bool isValue = false;
    std::u16string name;
    std::u16string value;
};

} // namespace

// A line without a name or with a bad escape stays a non-value: lookups pass over it, and the
// setter writes its raw text back.
static void ParseLine(const std::string& raw, KeyLine& line)
{
    line.raw = raw;
    line.isValue = false;
    if (raw.empty() || raw[0] == ';')
        return;
    const std::u16string text = Utf8ToUtf16(raw);
    size_t equals = std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Steps over the escaped unit, so a\=b=c splits at the second equals sign into the name
        // a=b and the value c.
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'=')
        {
            equals = i;
            break;
        }
    }
    if (equals == std::u16string::npos || equals == 0)
        return;
    line.isValue = Unescape(std::u16string_view(text).substr(0, equals), line.name) &&
                   Unescape(std::u16string_view(text).substr(equals + 1), line.value);
}

// Reads the lines of a key file: an empty list when the file does not exist; false when it
// exists but cannot be read or is above the limit.
static bool ReadKeyFile(const std::string& path, std::vector<KeyLine>& lines, bool* r_oversized = nullptr)
{
    lines.clear();
    File file;
    if (!file.Open(path, File::ForRead))
        return file.LastError() == ENOENT;
    std::uint64_t size = 0;
    if (!file.GetSize(size))
        return false;
    // Tested before the buffer is allocated. The flag lets the setter tell this case, where it can
    // start afresh, from a read error, where it must leave the file alone.
    if (size > kRegistryFileLimit)
    {
        if (r_oversized)
            *r_oversized = true;
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    // A short read is a failure, since the setter would write a partial list back as the whole
    // file.
    if (file.Read(&text[0], text.size()) != text.size())
        return false;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') // a file edited on another system
            raw.pop_back();
        KeyLine line;
        ParseLine(raw, line);
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool RegistryGetString(std::u16string_view key, std::u16string_view name, std::u16string& value)
{
    std::string path;
    std::vector<KeyLine> lines;
    if (name.empty() || !RegistryKeyFile(key, path) || !ReadKeyFile(path, lines))
        return false;
    for (const KeyLine& line : lines)
        if (line.isValue && EqualsNoCase(line.name, name))
        {
            value = line.value;
            return true;
        }
    return false;
}

bool RegistrySetString(std::u16string_view key, std::u16string_view name, std::u16string_view value,
                       std::string* r_warning)
{
    std::string path;
    std::vector<KeyLine> lines;
    if (name.empty() || !RegistryKeyFile(key, path))
        return false;
    bool oversized = false;
    // Only the oversized case goes on, with `lines` still empty.
    if (!ReadKeyFile(path, lines, &oversized))
    {
        // Kept under another name for whoever wants to look at it; the key starts afresh.
        std::string aside;
        if (!oversized || !SetFileAside(path, aside))
            return false;
        if (r_warning)
            *r_warning = path + " was over " + std::to_string(kRegistryFileLimit) + " bytes; kept as " + aside +
                         ", the key starts afresh";
    }

    KeyLine* existing = nullptr;
    for (KeyLine& line : lines)
        if (line.isValue && EqualsNoCase(line.name, name))
        {
            existing = &line;
            break;
        }
    // A value that exists keeps the spelling of its stored name, whatever case the caller used.
    const std::u16string storedName = existing ? existing->name : std::u16string(name);
    const std::string entry = Utf16ToUtf8(Escape(storedName, true) + u"=" + Escape(value, false));
    // Only `raw` is brought up to date, as the text written below is built from nothing else.
    if (existing)
        existing->raw = entry;
    else
    {
        if (lines.empty())
        {
            KeyLine header;
            // The file name holds the folded key, so a new file records the key as given in a
            // comment; escaping keeps it on one line.
            header.raw = "; " + Utf16ToUtf8(Escape(key, false));
            lines.push_back(header);
        }
        KeyLine line;
        line.raw = entry;
        lines.push_back(line);
    }
    std::string text;
    for (const KeyLine& line : lines)
        text += line.raw + "\n";
    // Tested before the file is opened for writing, because ReadKeyFile would refuse a larger one.
    if (text.size() > kRegistryFileLimit)
        return false;

    if (CreateFolderChain(FolderOfPath(path), 0700) == FolderFailed)
        return false;
    File file;
    if (!file.OpenSafeWrite(path, 0600))
        return false;
    if (!file.SetMode(0600) || file.Write(text.data(), text.size()) != text.size())
    {
        file.Discard();
        return false;
    }
    // A failure in this last step is passed on to the caller too.
    return file.Close();
}

} // namespace platform
