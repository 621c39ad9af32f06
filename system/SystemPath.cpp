/*
 * Takes path text apart and puts it together by scanning UTF-16 units. SplitPath finds the
 * boundaries and hands out the pieces; the name, drive and folder getters call it with null for
 * the parts they do not need. Scans use half-open ranges, and FindLast reports a miss as the end
 * of its range, which callers compare against. SplitPath turns '/' into '\' itself, while
 * GetPathExtension, JoinPath and SplitFirstComponent look for '\' alone, so their input must be
 * normalized before.
 */
#include "system/SystemPath.h"

namespace
{

typedef CClassicStringIntView View;

bool IsDriveLetter(char16_t unit) { return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z'); }

View Sub(const View& text, u32 from, u32 to) { return View(text.m_Text + from, to - from); }

bool EndsWithNoCase(const View& text, const char16_t* suffix)
{
    const u32 n = ClassicTextLength(suffix);
    if (text.m_Length < n)
        return false;
    const char16_t* tail = text.m_Text + text.m_Length - n;
    for (u32 i = 0; i < n; ++i)
        if (ClassicFoldCase(tail[i]) != ClassicFoldCase(suffix[i]))
            return false;
    return true;
}

// Index of the last unit equal to c in [from, to), or to when there is none.
u32 FindLast(const View& text, char16_t c, u32 from, u32 to)
{
    // i stands one past the unit tested, so the unsigned counter can stop at from = 0 without
    // wrapping.
    for (u32 i = to; i > from; --i)
        if (text.m_Text[i - 1] == c)
            return i - 1;
    return to;
}

} // namespace

void SplitPath(const CClassicStringIntView& path, CClassicStringInt* drive, CClassicStringInt* folder,
               CClassicStringInt* name, CClassicStringInt* ext, CClassicStringInt* classExt)
{
    CClassicStringInt text(path); // the outs may share the path's storage
    NormalizeSlashes(text, false);
    const View all = text.GetView();

    // For "C:\Game\Default.SystemConfig.Kvn": driveEnd 2, lastSeparator 7, folderEnd 8, nameEnd
    // 15.
    const u32 driveEnd = all.m_Length >= 2 && all.m_Text[1] == u':' && IsDriveLetter(all.m_Text[0]) ? 2 : 0;
    const u32 lastSeparator = FindLast(all, u'\\', driveEnd, all.m_Length);
    const u32 folderEnd = lastSeparator == all.m_Length ? driveEnd : lastSeparator + 1;
    u32 nameEnd = folderEnd;
    while (nameEnd < all.m_Length && all.m_Text[nameEnd] != u'.')
        ++nameEnd;

    const View extension = Sub(all, nameEnd, all.m_Length);
    View word;
    if (EndsWithNoCase(extension, u".kvn"))
    {
        const u32 kvnAt = extension.m_Length - 4;
        // The search stops before the final ".Kvn", so "a.Kvn" finds no dot and the word stays
        // empty; ".SystemConfig.Kvn" has kvnAt 13 and dot 0, giving units 1 to 12.
        const u32 dot = FindLast(extension, u'.', 0, kvnAt);
        if (dot != kvnAt)
            word = Sub(extension, dot + 1, kvnAt);
    }

    if (classExt)
        *classExt = word;
    if (ext)
        *ext = extension;
    if (name)
        *name = Sub(all, folderEnd, nameEnd);
    if (folder)
        *folder = Sub(all, driveEnd, folderEnd);
    if (drive)
        *drive = Sub(all, 0, driveEnd);
}

CClassicStringInt GetPathName(const CClassicStringIntView& path)
{
    CClassicStringInt name;
    SplitPath(path, nullptr, nullptr, &name, nullptr, nullptr);
    return name;
}

CClassicStringInt GetPathDrive(const CClassicStringIntView& path)
{
    CClassicStringInt drive;
    SplitPath(path, &drive, nullptr, nullptr, nullptr, nullptr);
    return drive;
}

CClassicStringInt GetPathFolder(const CClassicStringIntView& path)
{
    CClassicStringInt drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr, nullptr);
    drive.Append(folder);
    return drive;
}

CClassicStringInt GetPathExtension(const CClassicStringIntView& path)
{
    const u32 dot = FindLast(path, u'.', 0, path.m_Length);
    // A '\' after the last dot means the dot belongs to a folder: "\a.b\c" has no extension.
    if (dot == path.m_Length || FindLast(path, u'\\', dot, path.m_Length) != path.m_Length)
        return CClassicStringInt();
    return CClassicStringInt(Sub(path, dot, path.m_Length));
}

bool IsKvnFileName(const CClassicStringIntView& name) { return name.m_Length > 4 && EndsWithNoCase(name, u".kvn"); }

void NormalizeSlashes(CClassicStringInt& path, bool addTrailing)
{
    for (u32 i = 0; i < path.Length(); ++i)
        if (path[i] == u'/')
            path[i] = u'\\';
    // The empty test comes first to keep Length() - 1 from wrapping; an empty path becomes "\".
    if (addTrailing && (path.IsEmpty() || path[path.Length() - 1] != u'\\'))
        path.AppendChar(u'\\');
}

// The prefix is matched unit by unit, not by component, so base has to end in '\' for the match to
// stop at a folder boundary.
bool MakeRelative(const CClassicStringIntView& full, const CClassicStringIntView& base, CClassicStringInt& out)
{
    if (full.m_Length < base.m_Length)
        return false;
    for (u32 i = 0; i < base.m_Length; ++i)
        if (ClassicFoldCase(full.m_Text[i]) != ClassicFoldCase(base.m_Text[i]))
            return false;
    out = Sub(full, base.m_Length, full.m_Length);
    return true;
}

void SanitizeFileName(CClassicStringInt& out, const CClassicStringIntView& name, bool keepSeparators)
{
    out = name;
    for (u32 i = 0; i < out.Length(); ++i)
    {
        char16_t& unit = out[i];
        switch (unit)
        {
        case u'"': case u'*': case u'<': case u'>': case u'?': case u'|':
            unit = u'_';
            break;
        case u':': case u'\\': case u'/':
            unit = keepSeparators ? (unit == u'/' ? u'\\' : unit) : u'_';
            break;
        default:
            break;
        }
    }
}

// Nothing is put between path and name, so a non-empty path must already end in '\'.
void JoinPath(CClassicStringInt& path, const CClassicStringIntView& name)
{
    path.Append(name);
    if (name.m_Length == 0 || name.m_Text[name.m_Length - 1] != u'\\')
        path.AppendChar(u'\\');
}

void RemoveTrailingSeparators(CClassicStringInt& path)
{
    u32 n = path.Length();
    while (n > 0 && (path[n - 1] == u'\\' || path[n - 1] == u'/'))
        --n;
    path.Truncate(n);
}

void SplitFirstComponent(CClassicStringInt& path, CClassicStringInt& out)
{
    const View all = path.GetView();
    u32 end = 0;
    while (end < all.m_Length && all.m_Text[end] == u'\\')
        ++end;
    while (end < all.m_Length && all.m_Text[end] != u'\\')
        ++end;
    while (end < all.m_Length && all.m_Text[end] == u'\\')
        ++end;
    // For "\\srv\share\f" end is 6: out gets "\\srv\" and path keeps "share\f". The copy comes
    // before the erase because all points into path's storage.
    out = Sub(all, 0, end);
    // An empty path gives end 0, and end - 1 would wrap.
    if (end > 0)
        path.EraseThrough(end - 1);
}
