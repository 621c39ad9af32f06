// The downloaded update put on disk: written under a temporary name beside its final place, its
// SHA-256 compared with the one the update server announced, and renamed to its name only when
// they match, so that a file under the final name is always a whole, checked one.
#pragma once

#include "platform/digest/Sha256.h"

#include <cstddef>
#include <string>

enum EUpdateSave
{
    kUpdateSaved,          // the file is in place
    kUpdateSaveFailed,     // folder, write or rename failed: nothing new is left behind
    kUpdateDigestMismatch, // the bytes are not the announced ones: nothing is left behind
};

// folder: native, made when missing; name: a plain file name (see UpdateFileName). r_path
// receives the final path in every case.
EUpdateSave SaveVerifiedUpdate(const std::string& folder, const std::string& name, const void* data, std::size_t size,
                               const platform::Sha256Digest& expected, std::string& r_path);
