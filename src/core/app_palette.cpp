/*
 * Derives colours from a given one: with its opacity replaced, or mixed towards white with its
 * alpha kept.
 */
#include "core/app_palette.h"

#include <QtMath>

namespace velnora {

AppPalette::AppPalette(QObject *parent) : QObject(parent) {}

QColor AppPalette::alpha(const QColor &colour, qreal opacity) const
{
    return QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), float(opacity));
}

QColor AppPalette::veiledColour(const QColor &colour, qreal veil)
{
    const qreal v = qBound(0.0, veil, 1.0);
    // Veil 0 keeps the channel and 1 gives 255; 100 at 0.2 becomes 100 + 155 * 0.2 = 131.
    const auto towardsWhite = [v](int channel) { return qRound(channel + (255 - channel) * v); };
    const QColor rgb = colour.toRgb();
    return QColor(towardsWhite(rgb.red()), towardsWhite(rgb.green()), towardsWhite(rgb.blue()), rgb.alpha());
}

}  // namespace velnora
