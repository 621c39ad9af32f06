/*
 * Decodes pictures from memory or from a file through QImage and wraps each result in shared,
 * read-only data. Whatever cannot be decoded becomes a null Image, whose width and height read as
 * 0.
 */
#include "platform/ui/Image.h"

#include "platform/ui/Widgets.h"

#include <climits>

namespace platform::ui
{

Image Image::FromData(const void* data, std::size_t size)
{
    // The decoder takes the length as an int, so a larger buffer is refused before the cast could
    // change its value.
    if (!data || size == 0 || size > static_cast<std::size_t>(INT_MAX))
        return {};
    QImage image = QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size));
    if (image.isNull())
        return {};
    return detail::Access::Make(std::make_shared<const detail::ImageData>(detail::ImageData{image}));
}

Image Image::FromFile(const std::string& path)
{
    QImage image(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    if (image.isNull())
        return {};
    return detail::Access::Make(std::make_shared<const detail::ImageData>(detail::ImageData{image}));
}

int Image::Width() const
{
    return m_Data ? m_Data->image.width() : 0;
}

int Image::Height() const
{
    return m_Data ? m_Data->image.height() : 0;
}

} // namespace platform::ui
