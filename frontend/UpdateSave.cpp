#include "frontend/UpdateSave.h"

#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace
{
constexpr std::size_t kWritePiece = std::size_t(4) << 20;
}

EUpdateSave SaveVerifiedUpdate(const std::string& folder, const std::string& name, const void* data, std::size_t size,
                               const platform::Sha256Digest& expected, std::string& r_path)
{
    r_path = folder;
    if (r_path.empty() || r_path.back() != '/')
        r_path += '/';
    r_path += name;
    if (platform::CreateFolderChain(folder, 0777) == platform::FolderFailed)
        return kUpdateSaveFailed;

    platform::File file;
    if (!file.OpenTemp(folder, ".download-"))
        return kUpdateSaveFailed;
    const std::string temp = file.Path();
    // The digest is taken on a helper thread while this one writes, so the two passes over the
    // bytes overlap; the helper only reads them and is joined before anything is decided.
    platform::Sha256Digest digest;
    bool hashed = false;
    auto hash = [&] { hashed = platform::Sha256Of(data, size, digest); };
    std::thread hasher;
    try
    {
        hasher = std::thread(hash);
    }
    catch (const std::system_error&)
    {
        hash(); // no thread to be had: one pass after the other
    }
    const char* bytes = static_cast<const char*>(data);
    bool written = true;
    for (std::size_t done = 0; written && done < size; done += kWritePiece)
    {
        const std::size_t piece = std::min(kWritePiece, size - done);
        written = file.Write(bytes + done, piece) == piece;
    }
    written = file.Close() && written;
    if (hasher.joinable())
        hasher.join();
    if (!written || !hashed)
    {
        platform::RemoveFile(temp);
        return kUpdateSaveFailed;
    }
    if (digest != expected)
    {
        platform::RemoveFile(temp);
        return kUpdateDigestMismatch;
    }
    if (platform::IsReadOnly(r_path))
        platform::ClearReadOnly(r_path);
    if (!platform::MoveFile(temp, r_path, true))
    {
        platform::RemoveFile(temp);
        return kUpdateSaveFailed;
    }
    return kUpdateSaved;
}
