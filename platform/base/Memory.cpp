/*
 * Narrows a buffer to its aligned 2 MiB pages and advises the kernel about those.
 */
#include "platform/base/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform
{

void AdviseLargeBuffer(void* data, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up, end down: 3 to 9 MiB becomes 4 to 8.
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // refused: no harm
}

} // namespace platform
