/*
 * Implements buffered file streams on top of the platform layer, plus path and folder helpers that
 * first turn an engine path into a native one and report failure when that is impossible. A stream
 * keeps two positions: its own, which callers see, and the platform file's, which runs ahead by
 * the unread part of the block. Reads drain that block first, while writes and seeks must bring
 * the two positions together before touching the file. The byte totals, the progress state and the
 * platform id are process-wide, so all streams share them.
 */
#include "system/SystemFile.h"

#include "objectmodel/MwCmdBuffer.h"
#include "platform/base/Text.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

typedef CClassicStringIntView View;

// The result points into the text it was given, so it must not outlive that storage.
std::u16string_view Units(const View& text) { return std::u16string_view(text.m_Text, text.m_Length); }

CClassicStringInt FromUnits(const std::u16string& units) { return CClassicStringInt(View(units.data(), u32(units.size()))); }

// The native path of an engine path, with case resolved; false for one that names no native
// file (a drive letter, a zero unit).
bool Native(const View& path, std::string& native) { return platform::ToNativePath(Units(path), native); }

// Running byte totals of all streams, one per direction.
u64 s_ReadTotal = 0;
u64 s_WriteTotal = 0;

CSystemFileBuffer::ReadProgress s_Progress = nullptr;
void* s_ProgressContext = nullptr;
u64 s_ProgressStep = 0;
u64 s_ProgressBytes = 0;

u32 s_PlatformId = 2;

// Runs one transfer of n bytes, inside the blocking-work bracket when it takes the total past
// the threshold (the total then starts again from 0).
template <class Transfer> u32 CountedTransfer(u64& total, u32 n, Transfer transfer)
{
    // The total counts the bytes asked for, not those delivered. With 200 KiB counted, a request
    // for 100 KiB makes 300 KiB, which is past 256 KiB, so it runs in the bracket; a total of
    // exactly 256 KiB does not.
    total += n;
    if (total <= CSystemFileBuffer::kBlockingWorkBytes)
        return transfer();
    // Cleared before the bracket opens, so any transfer made while it is open counts towards a new
    // total.
    total = 0;
    CMwCmdBufferCore::BeginBlockingWork(1);
    const u32 done = transfer();
    CMwCmdBufferCore::EndBlockingWork();
    return done;
}

} // namespace

/*
================
CSystemFileRequest
================
*/

CSystemFileRequest::CSystemFileRequest(CSystemFileBuffer* owner, void* buffer, u32 n, u64 offset, bool write,
                                       std::unique_ptr<platform::AsyncRequest> request)
    : m_Owner(owner), m_Buffer(buffer), m_Count(n), m_Offset(offset), m_Write(write), m_Request(std::move(request))
{
}

CSystemFileRequest::~CSystemFileRequest() = default;

u32 CSystemFileRequest::GetState() const
{
    // No null test is needed: StartAsyncIo builds a request object only around a platform request
    // that is not null.
    return m_Request->State();
}

/*
================
CSystemFileBuffer
================
*/

CSystemFileBuffer::CSystemFileBuffer() = default;

// A destructor cannot report the result of Close, so a caller that must know whether a safe write
// reached its target calls Close itself.
CSystemFileBuffer::~CSystemFileBuffer() { Close(); }

bool CSystemFileBuffer::Open(const CClassicStringIntView& path, bool write, bool safeWrite, bool truncate,
                             bool overlapped)
{
    (void)overlapped;
    // Closing first also puts an earlier safe write in place and empties the read-ahead block, so
    // no bytes of the old file can be served for the new one.
    Close();
    m_FileName = path;
    std::string native;
    if (!Native(m_FileName, native))
        return false;
    // A safe write takes this branch whatever truncate says; truncate only chooses between the two
    // plain write modes below.
    if (write && safeWrite)
        return m_File.OpenSafeWrite(native);
    return m_File.Open(native, !write      ? platform::File::ForRead
                               : truncate ? platform::File::ForWriteTruncate
                                          : platform::File::ForWrite);
}

bool CSystemFileBuffer::Close()
{
    // Only the counters are reset. The block's memory is kept and used again by the next Open.
    m_Position = 0;
    m_AheadAt = m_AheadEnd = 0;
    return m_File.Close();
}

bool CSystemFileBuffer::HasTempFile() const { return m_File.HasTempFile(); }

u32 CSystemFileBuffer::GetPosition() const { return u32(m_Position); }

u32 CSystemFileBuffer::GetSize() const { return u32(GetSize64()); }

u64 CSystemFileBuffer::GetSize64() const
{
    u64 size = 0;
    // 0 can mean closed, empty or a failed size query; callers that must tell these apart also
    // test IsOpen.
    return m_File.IsOpen() && m_File.GetSize(size) ? size : 0;
}

void CSystemFileBuffer::SetPosition(u32 position)
{
    // A move inside the block read ahead keeps the block.
    const u64 filePosition = m_Position + (m_AheadEnd - m_AheadAt);
    // The block covers the m_AheadEnd bytes just before the platform file's position. After a
    // first read of 100 bytes from a large file, m_Position is 100 and the file stands at 65536,
    // so the block starts at 0 and SetPosition(40) only sets m_AheadAt to 40.
    const u64 blockStart = filePosition - m_AheadEnd;
    if (m_AheadEnd > 0 && position >= blockStart && position <= filePosition)
    {
        m_AheadAt = u32(position - blockStart);
        m_Position = position;
        return;
    }
    m_AheadAt = m_AheadEnd = 0;
    // m_Position follows only a successful seek, which lets ReadWholeFile detect a failure
    // although this method returns nothing.
    if (m_File.SetPosition(position))
        m_Position = position;
}

void CSystemFileBuffer::DropReadAhead()
{
    // With no block held, both positions already agree and the seek can be saved.
    if (m_AheadEnd == 0)
        return;
    m_AheadAt = m_AheadEnd = 0;
    // Without this seek a write would land at the end of the block instead of at the position the
    // caller sees.
    m_File.SetPosition(m_Position);
}

u32 CSystemFileBuffer::ReadDirect(u8* destination, u32 n) { return u32(m_File.Read(destination, n)); }

u32 CSystemFileBuffer::ReadBuffered(u8* destination, u32 n)
{
    // Takes what is left of the block, possibly nothing. With 100 bytes left and 70000 wanted, 100
    // are copied and the remaining 69900 go through the direct branch, since they are at least
    // 65536.
    u32 done = std::min(n, m_AheadEnd - m_AheadAt);
    if (done)
        std::memcpy(destination, m_ReadAhead.get() + m_AheadAt, done);
    m_AheadAt += done;
    while (done < n)
    {
        const u32 rest = n - done;
        if (rest >= kReadAheadSize) // large reads go straight to the destination
        {
            m_AheadAt = m_AheadEnd = 0; // the block no longer ends at the file position
            done += ReadDirect(destination + done, rest);
            break;
        }
        if (!m_ReadAhead)
            m_ReadAhead.reset(new u8[kReadAheadSize]);
        m_AheadAt = 0;
        m_AheadEnd = ReadDirect(m_ReadAhead.get(), kReadAheadSize);
        // End of file or a failed read. The block is left empty, and done holds the short count.
        if (m_AheadEnd == 0)
            break;
        const u32 take = std::min(rest, m_AheadEnd);
        std::memcpy(destination + done, m_ReadAhead.get(), take);
        m_AheadAt = take;
        done += take;
    }
    m_Position += done;
    return done;
}

u32 CSystemFileBuffer::Read(void* destination, u32 n)
{
    s_ReadThisFrame = true;
    // This path is only for reads the block can satisfy in full, so it needs no short-read check.
    // It is skipped when the total would pass the threshold or a progress callback is set, as both
    // need the work further down.
    if (n > 0 && n <= m_AheadEnd - m_AheadAt && s_ReadTotal + n <= kBlockingWorkBytes && !s_Progress)
    {
        // The common case of archive reads: a few bytes from the block read ahead.
        std::memcpy(destination, m_ReadAhead.get() + m_AheadAt, n);
        m_AheadAt += n;
        m_Position += n;
        s_ReadTotal += n;
        return n;
    }
    const u32 done = CountedTransfer(s_ReadTotal, n, [&] { return ReadBuffered(static_cast<u8*>(destination), n); });
    if (s_Progress && s_ProgressStep)
    {
        const u64 before = s_ProgressBytes;
        s_ProgressBytes += done;
        // Compares whole steps before and after. With a step of 1000, going from 900 to 1150
        // changes the quotient from 0 to 1 and calls back once; a read that crosses several
        // multiples still calls back only once.
        if (before / s_ProgressStep != s_ProgressBytes / s_ProgressStep)
            s_Progress(s_ProgressContext, s_ProgressBytes);
    }
    if (done < n && s_StrictRead)
    {
        // By now CountedTransfer has ended its bracket, so the exception cannot leave it open.
        // Close does not clear m_FileName, so the name is still there for the exception.
        Close();
        throw CClassicBufferException(1, m_FileName);
    }
    return done;
}

u32 CSystemFileBuffer::Write(const void* source, u32 n)
{
    s_WrittenThisFrame = true;
    // Must come before the transfer, because the platform file may stand beyond m_Position after a
    // buffered read.
    DropReadAhead();
    const u32 done = CountedTransfer(s_WriteTotal, n, [&] { return u32(m_File.Write(source, n)); });
    m_Position += done;
    return done;
}

bool CSystemFileBuffer::ReadWholeFile(CClassicMemoryBuffer& out, u64 limit)
{
    out.Clear();
    const u64 size = GetSize64();
    // The size is also held to 32 bits, since the memory buffer is sized with a u32.
    if (!IsOpen() || size > std::min<u64>(limit, 0xFFFFFFFFu))
        return false;
    SetPosition(0);
    if (m_Position != 0)
        return false;
    u8* const data = out.PrepareWrite(u32(size));
    // A full piece is larger than kBlockingWorkBytes, so each one runs in its own blocking-work
    // bracket, and nearly all of it bypasses the read-ahead block. A file of 2.5 MiB is read as 1,
    // 1 and 0.5 MiB. With strict reads on, a short piece throws from Read instead of returning
    // false here.
    constexpr u32 kPiece = 1024 * 1024;
    u32 done = 0;
    while (done < size)
    {
        const u32 piece = u32(std::min<u64>(size - done, kPiece));
        const u32 got = Read(data + done, piece);
        done += got;
        if (got < piece)
            return false; // the file shrank or could not be read: out stays empty
    }
    out.CommitWrite(done);
    out.Rewind();
    return true;
}

CSystemFileRequest* CSystemFileBuffer::StartAsyncIo(bool write, void* buffer, u32 n, u64 offset)
{
    (write ? s_WrittenThisFrame : s_ReadThisFrame) = true;
    // Works at the explicit offset and leaves m_Position, the read-ahead block and the byte totals
    // alone.
    std::unique_ptr<platform::AsyncRequest> request =
        write ? platform::StartAsyncWrite(m_File, buffer, n, offset) : platform::StartAsyncRead(m_File, buffer, n, offset);
    if (!request)
        return nullptr;
    return new CSystemFileRequest(this, buffer, n, offset, write, std::move(request));
}

CSystemFileRequest* CSystemFileBuffer::WriteAsync(const void* buffer, u32 n, u64 offset)
{
    // A write only reads from the buffer; the request keeps one pointer type for both directions.
    return StartAsyncIo(true, const_cast<void*>(buffer), n, offset);
}

void CSystemFileBuffer::CancelAsyncIo() { platform::CancelAsyncIo(m_File); }

void CSystemFileBuffer::PumpAsyncIo() { platform::PumpAsyncIo(); }

void CSystemFileBuffer::SetReadProgress(ReadProgress callback, void* context, u64 step)
{
    s_Progress = callback;
    s_ProgressContext = context;
    // A step of 0 stops the calls even when a callback is set, and it also keeps Read from
    // dividing by zero.
    s_ProgressStep = step;
    s_ProgressBytes = 0;
}

/*
================
Path functions
================
*/

void SetSystemPlatformId(u32 id) { s_PlatformId = id; }

u32 GetSystemPlatformId() { return s_PlatformId; }

void GetProgramPathFromCommandLine(CClassicStringInt& out)
{
    const CClassicStringInt line = FromUnits(platform::CommandLine());
    GetProgramPathFromCommandLine(out, line);
}

void GetProgramPathFromCommandLine(CClassicStringInt& out, const CClassicStringIntView& commandLine)
{
    const char16_t* text = commandLine.m_Text;
    const u32 n = commandLine.m_Length;
    u32 i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // The opening character decides what ends the token. For "C:\a b.exe" -x the start is 1 and
    // the scan stops at the quote at index 11, giving the 10 units of C:\a b.exe with the blank
    // kept.
    const char16_t end = i < n && text[i] == u'"' ? u'"' : u' ';
    if (end == u'"')
        ++i;
    const u32 start = i;
    // A quote that is never closed runs to the end of the line, and a line of blanks gives an
    // empty result.
    while (i < n && text[i] != end)
        ++i;
    out = View(text + start, i - start);
}

bool GetCurrentFolder(CClassicStringInt& out)
{
    std::string native;
    if (!platform::CurrentFolder(native))
    {
        out.Truncate(0);
        return false;
    }
    out = FromUnits(platform::ToEngineForm(native));
    return true;
}

static bool ListEntries(const View& folder, CFastBuffer<CClassicStringInt>& out, const View& pattern, bool folders)
{
    out.Free();
    CClassicStringInt full(folder);
    full.Append(pattern);
    u32 cut = full.Length();
    // Splits after the last separator of the joined text, so the pattern may itself begin with
    // sub-folders. "Data\" and "*.txt" join to 10 units, and cut stops at 5, leaving "*.txt" as
    // the pattern.
    while (cut > 0 && full[cut - 1] != u'\\' && full[cut - 1] != u'/')
        --cut;
    std::string nativeFolder;
    if (!Native(View(full.Text(), cut), nativeFolder))
        return false;
    const std::string nativePattern = platform::Utf16ToUtf8(Units(View(full.Text() + cut, full.Length() - cut)));
    std::vector<std::string> names;
    const bool read = folders ? platform::ListSubFolders(nativeFolder, nativePattern, names)
                              : platform::ListFiles(nativeFolder, nativePattern, names);
    // Names are handed over even when read is false, so out may hold entries after a failure.
    out.Reserve(u32(names.size()));
    for (const std::string& name : names)
        out.Add(FromUnits(platform::Utf8ToUtf16(name)));
    return read;
}

bool ListSubFolders(const CClassicStringIntView& folder, CFastBuffer<CClassicStringInt>& out,
                    const CClassicStringIntView& pattern)
{
    return ListEntries(folder, out, pattern, true);
}

bool ListFiles(const CClassicStringIntView& folder, CFastBuffer<CClassicStringInt>& out,
               const CClassicStringIntView& pattern)
{
    return ListEntries(folder, out, pattern, false);
}

u64 GetFileSize64(const CClassicStringIntView& path)
{
    std::string native;
    u64 size = 0;
    return Native(path, native) && platform::FileSize(native, size) ? size : 0;
}

bool FileExists(const CClassicStringIntView& path)
{
    std::string native;
    return Native(path, native) && platform::FileExists(native);
}

bool FolderExists(const CClassicStringIntView& path)
{
    std::string native;
    return Native(path, native) && platform::FolderExists(native);
}

u32 CreateDirectoryPath(const CClassicStringIntView& path)
{
    std::string native;
    if (!Native(path, native))
        return kSystemFolderFailed;
    // The platform result is passed on by number, so its values have to agree with the
    // kSystemFolder constants.
    return u32(platform::CreateFolderChain(native));
}

bool IsReadOnly(const CClassicStringIntView& path, bool* existsAsFile)
{
    std::string native;
    if (Native(path, native))
        return platform::IsReadOnly(native, existsAsFile);
    // Written on this path too, so the caller's flag is set even when the path has no native form.
    if (existsAsFile)
        *existsAsFile = false;
    return false;
}

CSystemFileInfo GetFileInfo(const CClassicStringIntView& path)
{
    CSystemFileInfo result;
    std::string native;
    platform::PathInfo info;
    if (Native(path, native) && platform::GetPathInfo(native, info))
    {
        result.m_IsFile = !info.isFolder;
        result.m_ReadOnly = info.readOnly;
        result.m_Size = info.size;
    }
    return result;
}

bool RemoveFile(const CClassicStringIntView& path, bool resetAttributes)
{
    std::string native;
    if (!Native(path, native))
        return false;
    // The result is ignored: the removal decides success. If it fails, the file stays with its
    // read-only state already cleared.
    if (resetAttributes)
        platform::ClearReadOnly(native);
    return platform::RemoveFile(native);
}

bool ClearReadOnly(const CClassicStringIntView& path)
{
    std::string native;
    return Native(path, native) && platform::ClearReadOnly(native);
}

bool MoveFileReplace(const CClassicStringIntView& source, const CClassicStringIntView& destination, bool plainMove)
{
    std::string from, to;
    if (!Native(source, from) || !Native(destination, to))
        return false;
    // A plain move goes this way on every platform id, with replacing switched off.
    if (plainMove || s_PlatformId == 2)
        return platform::MoveFile(from, to, !plainMove);
    // Systems without a replacing move: the destination is overwritten by a copy.
    if (platform::FileExists(to) && !platform::ClearReadOnly(to))
        return false;
    // The order protects the data: the source is removed only after the copy has succeeded. If a
    // later step fails, both files remain and the result is false.
    return platform::CopyFile(from, to, true) && platform::ClearReadOnly(from) && platform::RemoveFile(from);
}
