// The graphics-card performance table "GfxDevicePerfs.txt" of the root folder: measured figures
// per card, by PCI vendor and device id, that the automatic display settings are based on.
//
//   1                                            format version, must be 1
//   Vendor Device Geom Aniso1 Aniso2 Aniso4 Aniso8 Aniso16 PArith11 PTexD11 PArith20
//   10de 0322 95.5 310 290 270 250 230 120 80 60   hex ids, then nine reals; sorted by vendor, device
//
// Lines end in CR and/or LF, empty ones are skipped; fields are separated by runs of blanks and
// tabs; column names compare without regard to case, names after the eleven are not looked at.
// Numbers parse the same in every locale.
#pragma once

#include "utilities/ClassicFormat.h"
#include "utilities/ClassicString.h"

// Bits of CSystemGpuPerf::m_Flags.
enum : u32
{
    kGpuPerfFound = 0x1,                  // the figures are the probed card's
    kGpuPerfClearedBits = 0x7,            // bits 0-2, cleared before a search
};

constexpr u32 kGpuPerfMinFileSize = 5;
constexpr u64 kGpuPerfMaxFileSize = 16u << 20; // a larger file is refused unread

// Reads the table whole into text and checks its two header lines, leaving lines after line 2.
// An empty path becomes the root folder's full path + "GfxDevicePerfs.txt" when the System
// engine's tree exists. False when the file is missing, unreadable, shorter than 5 bytes, larger
// than the cap, or a header line is wrong.
bool ReadGpuPerfTable(CClassicString& text, CClassicStringTokenizer& lines, CClassicStringInt& path);
// The next line that is not empty, false at the end of text.
bool NextGpuPerfLine(const CClassicString& text, CClassicStringTokenizer& lines);

// Looks the probed card up in the table (an empty path: the default one) and fills the figures
// of the device record. Cards with vendor or device id 0 are never found; a card at shader level
// 0 is found without the file, with all figures 0. A table that cannot be read leaves the figures
// and the found flag alone; otherwise the flag is cleared first, and a row with a broken figure
// ends the search unfound (figures before it keep what they read). Found: "[Sys] GpuPerf found in
// " + the path (secondary flush).
bool FindGpuPerf(const CClassicStringView& path);
// The same search over a table's text (header lines included) named source in the log line; for
// a card whose ids and shader level the file is read for.
bool FindGpuPerfInText(const CClassicString& text, const CClassicStringView& source);
