#pragma once

// Dialog units: the templates' coordinates in pixels of their font. Private
// to platform/gui: its sources and its test driver include this header.

#include <QRect>

class QFont;

namespace gui {

// Dialog units of a template font.
struct BaseUnits {
    int x;
    int y;
};
BaseUnits BaseUnitsOf(const QFont& font);
QRect DluToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace gui
