/*
 * Turns a font's average letter width and its height into the scale for dialog coordinates.
 */
#include "platform/gui/QtDialogUnits.h"

#include <QFont>
#include <QFontMetrics>

namespace gui {

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding half of the 52 letters rounds to nearest: width 338 gives 7.
    return {(width + 26) / 52, metrics.height()};
}

QRect DluToPixels(const BaseUnits& units, int x, int y, int cx, int cy)
{
    // Multiplying before dividing limits truncation: 7 * 6 / 4 is 10.
    return QRect(x * units.x / 4, y * units.y / 8, cx * units.x / 4, cy * units.y / 8);
}

}  // namespace gui
