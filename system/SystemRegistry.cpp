/*
 * Reads and writes text values under one process-wide registry key, and packs a UTC time into two
 * words. The key, names and written values are widened to UTF-16 on the way to the platform store,
 * and values read come back as ASCII. SetRegistryRootKey affects later calls alone, so it has to
 * run before the first read or write meant for another key.
 */
#include "system/SystemRegistry.h"

#include "platform/clock/Clock.h"
#include "platform/registry/Registry.h"
#include "utilities/ClassicArchive.h"
#include "utilities/ClassicLog.h"

#include <string>

namespace
{

CClassicString& RootKey()
{
    static CClassicString root("Software\\Brask");
    return root;
}

std::u16string Widened(const CClassicStringView& text)
{
    const CClassicStringInt wide(text);
    return std::u16string(wide.Text(), wide.Length());
}

} // namespace

void SetRegistryRootKey(const CClassicStringView& root) { RootKey() = root; }

void RegistryReadString(const CClassicStringView& name, CClassicString& out, const CClassicStringView& defaultValue)
{
    std::u16string value;
    // An empty value counts as missing; 256 units still pass and 257 give the default.
    if (!platform::RegistryGetString(Widened(RootKey()), Widened(name), value) || value.empty() ||
        value.size() > kRegistryValueUnitLimit)
    {
        out = CClassicString(defaultValue); // the default may lie in out
        return;
    }
    CClassicStringInt::ToAsciiReplace(out, CClassicStringIntView(value.data(), u32(value.size())), '_');
}

bool RegistryWriteString(const CClassicStringView& name, const CClassicStringView& value)
{
    std::string warning;
    const bool written = platform::RegistrySetString(Widened(RootKey()), Widened(name), Widened(value), &warning);
    // The warning is logged apart from the result, so one that comes with a successful write is
    // not lost.
    if (!warning.empty())
    {
        ClassicLogLine.Truncate(0);
        ClassicLogLine << "[Sys] Warning: registry key file " << warning.c_str() << "\r\n";
        CClassicLog::Get().Flush();
    }
    if (written)
        return true;
    ClassicLogLine.Truncate(0);
    ClassicLogLine << "[Sys] Could not write the registry value " << name << " of HKEY_CURRENT_USER\\" << RootKey()
                   << "\r\n";
    CClassicLog::Get().Flush();
    return false;
}

/*
================
CSystemDateTime
================
*/

void CSystemDateTime::Set(u32 year, u32 month, u32 dayOfWeek, u32 day, u32 hour, u32 minute, u32 second,
                          u32 millisecond)
{
    m_Words[0] = (m_Words[0] & 0xF0000000u) | (year & 0xFFFF) | (month & 0xF) << 16 | (dayOfWeek & 0x7) << 20 |
                 (day & 0x1F) << 23;
    // The masks cut each field to its width and keep the spare top bits. With spare bits 0,
    // 12:30:15.500 gives 12 + 960 + 30720 + 65536000 = 0x03E87BCC.
    m_Words[1] = (m_Words[1] & 0xF8000000u) | (hour & 0x1F) | (minute & 0x3F) << 5 | (second & 0x3F) << 11 |
                 (millisecond & 0x3FF) << 17;
}

void CSystemDateTime::SetNowUtc()
{
    const platform::UtcTime now = platform::SystemTimeUtc();
    Set(now.year, now.month, now.dayOfWeek, now.day, now.hour, now.minute, now.second, now.millisecond);
}

void CSystemDateTime::Archive(CClassicArchive& archive)
{
    // The words are stored first in both directions; on reading, the bytes are then loaded back
    // into them.
    u8 bytes[8];
    ClassicStoreU32(bytes, m_Words[0]);
    ClassicStoreU32(bytes + 4, m_Words[1]);
    archive.ArchiveRaw(bytes, sizeof bytes);
    if (!archive.m_IsWriting)
    {
        m_Words[0] = ClassicLoadU32(bytes);
        m_Words[1] = ClassicLoadU32(bytes + 4);
    }
}
