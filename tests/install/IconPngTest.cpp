// The theme icons made at build time must be the window's own icon: read
// back by Qt's PNG reader, each equals the layer's picture of the matching
// resource image, enlarged by whole pixels.

#include "platform/gui/QtPixmap.h"
#include "platform/gui/Resource.h"
#include "res/ResourceIds.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// The result refers into the resource set itself, not to a copy. A missing icon throws, since
// there is no image to return.
const IconResource& MainIcon()
{
    for (const IconResource& icon : AfxGetResourceSet().icons) {
        if (icon.id == IDR_MAINFRAME)
            return icon;
    }
    throw std::runtime_error("no main icon");
}

struct IconCase {
    int size;
    bool fromSmall;  // the 16 x 16 image, else the 32 x 32 one
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IconCase.
void PrintTo(const IconCase& c, std::ostream* os)
{
    *os << c.size << "px";
}

class IconPngTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconPngTest, IsTheWindowIconEnlargedByWholePixels)
{
    const IconCase c = GetParam();
    const QString path = QStringLiteral(NUKITO_ICON_DIR "/%1x%1/apps/" NUKITO_APP_ID ".png").arg(c.size);
    QImage png;
    ASSERT_TRUE(png.load(path, "PNG")) << path.toStdString();
    ASSERT_EQ(png.width(), c.size);
    ASSERT_EQ(png.height(), c.size);
    ASSERT_TRUE(png.hasAlphaChannel());

    const PixelImage& source = c.fromSmall ? MainIcon().small : MainIcon().big;
    // FastTransformation repeats the nearest pixel without blending, so 16 to 48 turns each source
    // pixel into a 3 x 3 block. Both images are brought to ARGB32 so that pixel() compares like
    // with like.
    const QImage expected = gui::PixmapOf(source).toImage().convertToFormat(QImage::Format_ARGB32).scaled(
        c.size, c.size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage actual = png.convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < c.size; ++y) {
        for (int x = 0; x < c.size; ++x) {
            // The counter rises only on a mismatch, because && skips it otherwise. Each mismatch
            // is counted, but just the first five are printed, which keeps a wholly wrong
            // 256-pixel icon from flooding the log.
            if (actual.pixel(x, y) != expected.pixel(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual.pixel(x, y) << " instead of "
                              << expected.pixel(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Each size must be a whole multiple of its source: 48 is 3 x 16 but not a multiple of 32, so it
// comes from the small image. The size also names the test, so it may appear once only.
INSTANTIATE_TEST_SUITE_P(Sizes, IconPngTest,
                         ::testing::Values(IconCase{16, true}, IconCase{32, false}, IconCase{48, true},
                                           IconCase{64, false}, IconCase{128, false}, IconCase{256, false}),
                         [](const auto& info) { return std::to_string(info.param.size); });

}  // namespace
