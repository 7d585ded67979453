/*
 * Draws a logo centred on a filled disc and serves it to QML through an image provider. source()
 * packs fill, diameter and padding into an address; the provider takes it apart again, scales the
 * padding to the pixel size asked for and gets the picture from the disk cache, which calls
 * LogoDisc::image when it has to be drawn. create() must have registered the provider on the
 * engine before such an address can load.
 */
#include "components/logo_disc.h"

#include "components/drawn_picture_cache.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include <algorithm>
#include <cmath>

namespace velnora {

namespace {

const QString kLogoDiscProvider = QStringLiteral("velnora-logo-disc");
constexpr int kLargestLogoDisc = 1024;

// image://velnora-logo-disc/<fill argb>/<diameter>/<padding>, in logical
// pixels; a requested size (the Image's sourceSize at the screen's pixel
// ratio) scales both.
class LogoDiscProvider : public QQuickImageProvider {
public:
    LogoDiscProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const QStringList parts = id.split(u'/');
        bool colourOk = false, diameterOk = false, paddingOk = false;
        const QColor fill = parts.size() == 3 ? QColor::fromRgba(parts[0].toUInt(&colourOk, 16)) : QColor();
        const qreal diameter = parts.value(1).toDouble(&diameterOk);
        const qreal padding = parts.value(2).toDouble(&paddingOk);
        if (!colourOk || !diameterOk || !paddingOk || !(diameter > 0) || !(padding >= 0))
            return {};
        const int requested = std::max(requestedSize.width(), requestedSize.height());
        const int side = requested > 0 ? requested : int(std::ceil(diameter));
        if (side <= 0 || side > kLargestLogoDisc)
            return {};
        // A diameter of 72 with padding 12, requested at 144 pixels, gives a side of 144 and a
        // padding of 24.
        const qreal scaledPadding = padding * side / diameter;
        // Keyed by the final pixel values, so different logical sizes that come to the same pixels
        // share one file.
        const QString key = QStringLiteral("logo-disc/%1/%2/%3").arg(parts[0]).arg(side).arg(scaledPadding);
        const QImage image = DrawnPictureCache::picture(key, [&] { return LogoDisc::image(side, scaledPadding, fill); });
        if (size)
            *size = image.size();
        return image;
    }
};

}  // namespace

LogoDisc::LogoDisc(QObject *parent) : QObject(parent) {}

LogoDisc *LogoDisc::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine takes ownership of the provider; the check keeps one already registered from
    // being replaced.
    if (!engine->imageProvider(kLogoDiscProvider))
        engine->addImageProvider(kLogoDiscProvider, new LogoDiscProvider);
    return new LogoDisc;
}

QString LogoDisc::logoFile()
{
    return QStringLiteral(":/qt/qml/Velnora/assets/arkaplansızvelnoralogo.png");
}

QUrl LogoDisc::source(qreal diameter, qreal padding, const QColor &fill) const
{
    return QUrl(QStringLiteral("image://%1/%2/%3/%4")
                    .arg(kLogoDiscProvider)
                    .arg(fill.rgba(), 8, 16, QLatin1Char('0'))
                    .arg(diameter)
                    .arg(padding));
}

QImage LogoDisc::image(int side, qreal padding, const QColor &fill)
{
    if (side <= 0 || side > kLargestLogoDisc)
        return {};
    // Side 144 with padding 24 leaves 96; padding of half the side or more leaves nothing to draw.
    const int inner = int(std::floor(side - 2 * padding));
    if (inner <= 0)
        return {};
    // Read at the size it is drawn (fitted, keeping its shape), scaled
    // smoothly once.
    QImageReader reader(logoFile());
    const QSize natural = reader.size();
    if (!natural.isValid())
        return {};
    const QSize fitted = natural.scaled(inner, inner, Qt::KeepAspectRatio);
    // Has to be set before read(), which then delivers the logo already scaled.
    reader.setScaledSize(fitted);
    const QImage logo = reader.read();
    if (logo.isNull())
        return {};

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, and the corners outside the disc are never painted.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, side, side));
    // Centres the shorter dimension too: a logo fitted to 96 by 48 on a side of 144 lands at (24,
    // 48).
    painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0), logo);
    painter.end();
    return out;
}

}  // namespace velnora
