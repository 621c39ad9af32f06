// Owner-only folders for the per-user files of the platform layer (lock, key).
#pragma once

#include <string>

namespace platform
{

// Makes `path` (absolute) a folder that only its owner can enter: missing folders on the way are
// created 0700; the last one must be a real folder (not a link) owned by this user, and its mode is
// tightened to 0700 when it is looser. False, with `r_error` set when given, on any failure.
bool MakePrivateFolder(const std::string& path, std::string* r_error = nullptr);

} // namespace platform
