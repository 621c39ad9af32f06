// The game's registry values and the packed date-time stamp.
//
// Registry: string values under one key of the current user, "Software\Brask" until the front
// end names its edition's key. The store itself is the platform's (platform/registry/Registry.h:
// one text file per key under the user's configuration folder). Names and values are 8-bit text,
// widened as UTF-8 when they start with EF BB BF, else byte by byte (Latin-1); values read back
// as ASCII, every unit of 128 or more becoming '_'.
//
// CSystemDateTime: a calendar stamp in UTC, two little-endian u32 words, archived as 8 raw bytes
// in binary and text archives alike:
//
//   word 0: bits 0-15 year (2005), 16-19 month 1-12, 20-22 day of the week (0 Sunday),
//           23-27 day of the month 1-31, 28-31 spare
//   word 1: bits 0-4 hour, 5-10 minute, 11-16 second, 17-26 millisecond, 27-31 spare
#pragma once

#include "utilities/ClassicString.h"

class CClassicArchive;

constexpr u32 kRegistryValueUnitLimit = 256; // a longer value reads as missing, as the 512-byte query buffer did

void SetRegistryRootKey(const CClassicStringView& root); // sub-key of the current user; null counts as empty
// The value, or defaultValue when the key or value is missing, empty or too long. out may hold
// the default.
void RegistryReadString(const CClassicStringView& name, CClassicString& out, const CClassicStringView& defaultValue);
// Creates the key (and its parents) when needed. A failure is logged (name and key, never the
// value) and changes nothing.
bool RegistryWriteString(const CClassicStringView& name, const CClassicStringView& value);

// Every field below its bits' width; a wider value keeps its low bits and never reaches the next field.
class CSystemDateTime
{
public:
    CSystemDateTime() = default;                          // all zero, spare bits included

    void SetNowUtc();                                     // every field; spare bits as they were
    void Set(u32 year, u32 month, u32 dayOfWeek, u32 day, u32 hour, u32 minute, u32 second, u32 millisecond);
    void Archive(CClassicArchive& archive);               // 8 raw bytes, words in order

    u32 GetYear() const { return m_Words[0] & 0xFFFF; }
    u32 GetMonth() const { return (m_Words[0] >> 16) & 0xF; }
    u32 GetDayOfWeek() const { return (m_Words[0] >> 20) & 0x7; }
    u32 GetDay() const { return (m_Words[0] >> 23) & 0x1F; }
    u32 GetHour() const { return m_Words[1] & 0x1F; }
    u32 GetMinute() const { return (m_Words[1] >> 5) & 0x3F; }
    u32 GetSecond() const { return (m_Words[1] >> 11) & 0x3F; }
    u32 GetMillisecond() const { return (m_Words[1] >> 17) & 0x3FF; }

    u32 m_Words[2] = {0, 0};
};
