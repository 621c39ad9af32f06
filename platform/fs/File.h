// A file opened by descriptor: reads and writes that loop until done, absolute positioning, and
// the safe write that puts new content in place only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

// Owns one close-on-exec descriptor of a regular file. Closing (or destroying) a safe write moves
// the temporary file over the target; pending asynchronous requests of the file are aborted.
// Not copyable or movable: asynchronous requests point at it.
class File
{
public:
    enum Mode
    {
        ForRead,          // the file must exist
        ForWrite,         // created when missing, not truncated (old tail bytes remain)
        ForWriteTruncate, // created when missing, emptied
    };

    File() = default;
    ~File(); // Close()
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens a regular file (folders, pipes and devices are refused). Path() is set even on failure.
    bool Open(const std::string& path, Mode mode);

    // Opens a new temporary file "Pqt??????.tmp" beside the target with the target's mode (and
    // owner, when allowed), or newFileMode less the umask when the target is missing; the target
    // itself is not created or changed until Close puts the temporary file in its place.
    bool OpenSafeWrite(const std::string& target, unsigned newFileMode = 0666);

    // Opens a new empty file "<prefix>??????.tmp" in folder, mode 0600; Path() is its name.
    bool OpenTemp(const std::string& folder, const char* prefix);

    // True when nothing was open. After a safe write: the data is flushed to disk and the
    // temporary file renamed over the target; on failure the temporary file stays beside it.
    bool Close();

    // Closes without putting anything in place: a safe write's temporary file is deleted and
    // the target left as it was.
    void Discard();

    bool IsOpen() const { return m_Fd >= 0; }
    bool HasTempFile() const { return !m_TempPath.empty(); }
    const std::string& Path() const { return m_Path; }         // the target of a safe write
    const std::string& TempPath() const { return m_TempPath; } // empty unless in a safe write
    int Descriptor() const { return m_Fd; }
    int LastError() const { return m_Error; } // errno of the last failure

    size_t Read(void* destination, size_t n);  // fewer than n at the end of the file or on error
    size_t Write(const void* source, size_t n); // fewer than n on error
    bool SetPosition(std::uint64_t offset);     // from the start
    bool GetPosition(std::uint64_t& offset) const;
    bool GetSize(std::uint64_t& size) const;
    bool SetMode(unsigned mode); // permission bits of the open file
    bool Sync();                 // data and size on disk

private:
    bool Fail();
    bool OpenDescriptor(const std::string& path, int flags, unsigned mode);

    int m_Fd = -1;
    mutable int m_Error = 0;
    std::string m_Path;
    std::string m_TempPath;
};

} // namespace platform
