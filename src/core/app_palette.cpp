#include "core/app_palette.h"

namespace velnora {

AppPalette::AppPalette(QObject *parent) : QObject(parent) {}

QColor AppPalette::alpha(const QColor &colour, qreal opacity) const
{
    return QColor::fromRgbF(colour.redF(), colour.greenF(), colour.blueF(), float(opacity));
}

}  // namespace velnora
