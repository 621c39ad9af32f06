// The single-instance lock: the stand-in for a named mutex that tells a second start of the
// program that one already runs.
#pragma once

#include <string>

namespace platform
{

enum class InstanceLockResult
{
    Acquired,    // this object holds the lock now
    AlreadyHeld, // another holder has it: another instance runs
    Failed,      // no lock file could be had (bad name, no usable folder)
};

// An advisory lock on the file "<name>.lock" in the user's runtime folder, held until Release or
// destruction. The lock dies with its holder, so a crashed instance never blocks the next start.
// The descriptor is close-on-exec: a started game never inherits the lock. The file itself is left
// in place (removing it could let two holders lock different files).
class InstanceLock
{
public:
    InstanceLock() = default;
    ~InstanceLock();                               // Release()
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // `name` is one plain file-name component (no '/', not "." or ".."). Releases any lock held
    // before. `r_error` (when given) says why on Failed.
    InstanceLockResult Acquire(const std::string& name, std::string* r_error = nullptr);
    void Release();
    bool IsHeld() const { return m_Fd >= 0; }

    // $XDG_RUNTIME_DIR when it names an existing folder, else "${XDG_CACHE_HOME:-~/.cache}/brask",
    // made 0700 when needed. Empty when neither can be had.
    static std::string LockFolder(std::string* r_error = nullptr);

private:
    int m_Fd = -1;
};

} // namespace platform
