// The engine's file stream CSystemFileBuffer, its asynchronous requests, and the process's path
// functions. Paths are engine paths (UTF-16, '\' separators, folders ending in '\'); the platform
// layer converts them, folding case for names that differ on disk only by case.
//
// Every read and write adds its byte count to a running total, one for each direction. The call
// that takes a total past 256 KiB resets it and runs inside the scheduler core's blocking-work
// bracket, so long loads and saves give the core a background step now and then.
//
// Main thread only, like everything the engine does; asynchronous requests complete inside
// CSystemFileBuffer::PumpAsyncIo, which the System engine calls once a frame.
#pragma once

#include "platform/fs/AsyncIo.h"
#include "platform/fs/File.h"
#include "utilities/ClassicArray.h"
#include "utilities/ClassicBuffer.h"

#include <memory>

class CSystemFileBuffer;

// One asynchronous read or write, owned (and deleted) by whoever started it. Deleting a pending
// request withdraws it; its buffer must live as long as the request is pending.
class CSystemFileRequest
{
public:
    enum : u32
    {
        kPending = platform::AsyncPending, // 0
        kDone = platform::AsyncDone,       // 1: every byte transferred
        kAborted = platform::AsyncAborted, // 2: cancelled, or its stream closed, before the pump reached it
        kError = platform::AsyncFailed,    // 3: failed, or fewer bytes than asked (a read past the end)
    };

    virtual ~CSystemFileRequest();
    CSystemFileRequest(const CSystemFileRequest&) = delete;
    CSystemFileRequest& operator=(const CSystemFileRequest&) = delete;

    u32 GetState() const;
    bool IsWrite() const { return m_Write; }
    CSystemFileBuffer* GetOwner() const { return m_Owner; }
    void* GetBuffer() const { return m_Buffer; }
    u32 GetCount() const { return m_Count; }
    u64 GetOffset() const { return m_Offset; }

private:
    friend class CSystemFileBuffer;
    CSystemFileRequest(CSystemFileBuffer* owner, void* buffer, u32 n, u64 offset, bool write,
                       std::unique_ptr<platform::AsyncRequest> request);

    CSystemFileBuffer* m_Owner;
    void* m_Buffer;
    u32 m_Count;
    u64 m_Offset;
    bool m_Write;
    std::unique_ptr<platform::AsyncRequest> m_Request;
};

// A file as a CClassicBuffer. Opened for reading it serves small reads from a 64 KiB block of the
// file read ahead; positions, sizes and short counts are those of the file itself. Opened for
// writing it writes straight through. A safe write puts its bytes in a temporary file "Pqt*.tmp"
// beside the target (with the target's mode and owner) that replaces the target on Close; a safe
// write dropped without Close (the destructor closes) would leave the temporary file there.
class CSystemFileBuffer : public CClassicBuffer
{
public:
    static constexpr u32 kReadAheadSize = 64 * 1024;
    static constexpr u64 kBlockingWorkBytes = 256 * 1024;  // per direction, see the file comment
    static constexpr u64 kReadWholeLimit = 256 * 1024 * 1024; // default cap of ReadWholeFile

    typedef void (*ReadProgress)(void* context, u64 bytesRead);

    CSystemFileBuffer();
    ~CSystemFileBuffer() override;                         // Close when open

    // ORDER of CClassicBuffer.
    u32 Read(void* destination, u32 n) override;           // fewer at the end of the file; see SetStrictRead
    u32 Write(const void* source, u32 n) override;
    bool Close() override;                                 // true, or the result of putting a safe write in place
    bool HasTempFile() const override;                     // in a safe write
    u32 GetPosition() const override;                      // low 32 bits
    u32 GetSize() const override;                          // low 32 bits; see GetSize64
    void Rewind() override {}                              // nothing for files: use SetPosition(0)
    bool IsSeekable() const override { return true; }
    void SetPosition(u32 position) override;               // from the start of the file
    const CClassicStringInt* GetFileName() const override { return &m_FileName; } // the path given to Open

    // Closes what was open, then opens path: for reading (it must exist, shared), or for writing
    // (created when missing, emptied only with truncate); safeWrite counts only with write.
    // overlapped is accepted for the callers' sake: every open file takes asynchronous requests.
    // GetFileName is path even on failure. Nothing is logged: callers report.
    bool Open(const CClassicStringIntView& path, bool write, bool safeWrite, bool truncate, bool overlapped);
    bool IsOpen() const { return m_File.IsOpen(); }
    u64 GetSize64() const;                                 // 0 when closed

    // The whole file from its start into out (cleared first), through Read in large pieces. For
    // readers of outside data, which then parse a memory buffer that throws at its end instead of
    // reading short. False, with out empty, when the stream is not open, the 64-bit size is
    // above limit, or fewer bytes come than the size promised.
    bool ReadWholeFile(CClassicMemoryBuffer& out, u64 limit = kReadWholeLimit);

    // Asynchronous transfer of n bytes at offset; null when the stream is not open or the offset
    // cannot be reached. The caller owns the request and polls its state.
    CSystemFileRequest* StartAsyncIo(bool write, void* buffer, u32 n, u64 offset);
    CSystemFileRequest* WriteAsync(const void* buffer, u32 n, u64 offset);
    void CancelAsyncIo();                                  // this stream's pending requests end aborted
    static void PumpAsyncIo();                             // completes every pending request, in order

    // Process-wide: set by reads and writes, cleared by the System engine every frame.
    static bool WasFileReadThisFrame() { return s_ReadThisFrame; }
    static bool WasFileWrittenThisFrame() { return s_WrittenThisFrame; }
    static void ClearFrameFlags() { s_ReadThisFrame = s_WrittenThisFrame = false; }

    // Process-wide, both off in this system. Strict reads: a short read closes the stream and
    // throws CClassicBufferException {1, file name}. The progress callback is called with the
    // bytes read by all streams so far whenever they cross a multiple of step (null: none).
    static void SetStrictRead(bool strict) { s_StrictRead = strict; }
    static void SetReadProgress(ReadProgress callback, void* context, u64 step);

private:
    u32 ReadDirect(u8* destination, u32 n);
    u32 ReadBuffered(u8* destination, u32 n);
    void DropReadAhead();                                  // file position back to the stream's

    platform::File m_File;
    CClassicStringInt m_FileName;
    u64 m_Position = 0;                                    // the stream's, behind the read-ahead
    std::unique_ptr<u8[]> m_ReadAhead;                     // made by the first small read
    u32 m_AheadAt = 0;                                     // next unread byte of the block
    u32 m_AheadEnd = 0;                                    // bytes the block holds

    static inline bool s_ReadThisFrame = false;
    static inline bool s_WrittenThisFrame = false;
    static inline bool s_StrictRead = false;
};

// The process's platform id, as host detection sets it: 2 (the NT family, atomic replacing moves)
// unless set otherwise; 1 takes the copying road of MoveFileReplace.
void SetSystemPlatformId(u32 id);
u32 GetSystemPlatformId();

// The first token of the process's command line: the program's path, absolute. Blanks and tabs
// are skipped; a token opened by '"' runs to the next '"', otherwise to the next blank.
void GetProgramPathFromCommandLine(CClassicStringInt& out);
void GetProgramPathFromCommandLine(CClassicStringInt& out, const CClassicStringIntView& commandLine);
bool GetCurrentFolder(CClassicStringInt& out);           // without a final '\' (but "\" itself); empty on failure

// Names (not paths) of the entries matching folder + pattern (so folder ends in '\'), '*' and
// '?' matched without regard to case, sorted: sub-folders for ListSubFolders (never "." or
// ".."), other entries for ListFiles. out is emptied first; false when the folder cannot be read.
bool ListSubFolders(const CClassicStringIntView& folder, CFastBuffer<CClassicStringInt>& out,
                    const CClassicStringIntView& pattern);
bool ListFiles(const CClassicStringIntView& folder, CFastBuffer<CClassicStringInt>& out,
               const CClassicStringIntView& pattern);

u64 GetFileSize64(const CClassicStringIntView& path);    // 0 when it cannot be opened for reading
bool FileExists(const CClassicStringIntView& path);      // exists and is no folder
bool FolderExists(const CClassicStringIntView& path);    // a final '\' makes no difference

enum : u32
{
    kSystemFolderCreated = 0, // the last folder of the path was made
    kSystemFolderExisted = 1,
    kSystemFolderFailed = 2,  // also when the path, or a folder on it, is a file
};
// Makes every missing folder of the path, outermost first; repeated separators count as one.
u32 CreateDirectoryPath(const CClassicStringIntView& path);

// Read-only is the owner's write bit clear; a missing path is not read-only. existsAsFile
// (optional) tells whether the path exists and is no folder.
bool IsReadOnly(const CClassicStringIntView& path, bool* existsAsFile = nullptr);
// IsReadOnly and, for a file, its size, from one look at the disk (the file-id tree's refresh).
struct CSystemFileInfo
{
    bool m_IsFile = false;                // exists and is no folder
    bool m_ReadOnly = false;
    u64 m_Size = 0;                       // 0 unless m_IsFile
};
CSystemFileInfo GetFileInfo(const CClassicStringIntView& path);
bool RemoveFile(const CClassicStringIntView& path, bool resetAttributes); // a read-only file only with reset
bool ClearReadOnly(const CClassicStringIntView& path);   // false when missing or refused
// plainMove refuses an existing destination (both files stay); otherwise the destination is
// replaced (atomically, unless the platform id asks for the copying road).
bool MoveFileReplace(const CClassicStringIntView& source, const CClassicStringIntView& destination, bool plainMove);
