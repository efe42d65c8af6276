#pragma once

// The resources' pictures as Qt pixmaps. Private to platform/gui: its
// sources and the tests that compare against its pictures include this
// header.

#include "platform/gui/Resource.h"

#include <QPixmap>

namespace gui {

QPixmap PixmapOf(const PixelImage& image);

}  // namespace gui
