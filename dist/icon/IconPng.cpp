// Writes the program's icon (resource IDR_MAINFRAME) as a square PNG of the
// size asked for, for the desktop's icon theme: the image of the two whose
// size divides the asked one, each pixel repeated, so no colour is invented.
//
//   nukito_icon_png SIZE OUT.png

#include "platform/gui/Resource.h"
#include "res/ResourceIds.h"

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE OUT.png\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);

    const IconResource* icon = nullptr;
    for (const IconResource& candidate : AfxGetResourceSet().icons) {
        if (candidate.id == IDR_MAINFRAME)
            icon = &candidate;
    }
    if (!icon) {
        std::fprintf(stderr, "%s: the program has no icon %d\n", argv[0], IDR_MAINFRAME);
        return 1;
    }

    const PixelImage* source = nullptr;
    for (const PixelImage* image : {&icon->big, &icon->small}) {
        if (!source && size > 0 && image->width == image->height && size % image->width == 0)
            source = image;
    }
    if (!source) {
        std::fprintf(stderr, "%s: %s is no multiple of %d or %d\n", argv[0], argv[1], icon->big.width,
                     icon->small.width);
        return 2;
    }

    const int factor = size / source->width;
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, PixelAt(*source, x / factor, y / factor));
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
