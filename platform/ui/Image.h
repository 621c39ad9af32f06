// Bitmaps and icons: pictures read from image data (PNG, BMP, PPM, XPM) that dialogs show in
// picture controls and as window icons. A null image shows nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform::ui
{

namespace detail
{
struct ImageData;
struct Access;
} // namespace detail

// A shared, immutable picture; copies are cheap.
class Image
{
public:
    Image() = default; // null

    static Image FromData(const void* data, std::size_t size); // null when the data is no image
    static Image FromFile(const std::string& path);            // native UTF-8 path; null when unreadable

    bool IsNull() const { return m_Data == nullptr; }
    int Width() const;  // pixels; 0 when null
    int Height() const; // pixels; 0 when null

private:
    friend struct detail::Access;
    std::shared_ptr<const detail::ImageData> m_Data;
};

} // namespace platform::ui
