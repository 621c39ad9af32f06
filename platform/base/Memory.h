// Hints to the kernel about how the process uses its memory.
#pragma once

#include <cstddef>

namespace platform
{

// Asks for huge pages behind the whole huge pages inside [data, data + size): a buffer of tens of
// megabytes that is filled once then takes a page fault per 2 MiB instead of per 4 KiB. Only a
// hint: nothing changes for the caller, and small buffers are left alone.
void AdviseLargeBuffer(void* data, std::size_t size);

} // namespace platform
