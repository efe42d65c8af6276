/*
 * Copies a resource picture pixel by pixel into a 32-bit image with alpha and turns that into a
 * pixmap.
 */
#include "platform/gui/QtPixmap.h"

#include <QImage>

namespace gui {

QPixmap PixmapOf(const PixelImage& image)
{
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x)
            picture.setPixel(x, y, PixelAt(image, x, y));
    }
    return QPixmap::fromImage(picture);
}

}  // namespace gui
