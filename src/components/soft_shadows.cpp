#include "components/soft_shadows.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <algorithm>

#include <cmath>
#include <vector>

namespace velnora {

namespace {

const QString kProviderId = QStringLiteral("velnora-shadow");

// image://velnora-shadow/<argb>/<blur radius>/<corner radius>
class ShadowImageProvider : public QQuickImageProvider {
public:
    ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        const QStringList parts = id.split(u'/');
        if (parts.size() != 3)
            return {};
        const QImage image = SoftShadows::image(QColor::fromRgba(parts[0].toUInt(nullptr, 16)),
                                                parts[1].toDouble(), parts[2].toDouble());
        if (size)
            *size = image.size();
        return image;
    }
};

// A one-dimensional Gaussian blur of the alpha values along rows (step 1)
// or columns (step = width), edges taken as empty.
void blurLine(std::vector<float> &alpha, int width, int height, bool rows, const std::vector<float> &kernel)
{
    const int reach = int(kernel.size() / 2);
    std::vector<float> out(alpha.size(), 0.f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int sx = rows ? x + k : x;
                const int sy = rows ? y : y + k;
                if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                    sum += alpha[size_t(sy * width + sx)] * kernel[size_t(k + reach)];
            }
            out[size_t(y * width + x)] = sum;
        }
    }
    alpha.swap(out);
}

}  // namespace

SoftShadows::SoftShadows(QObject *parent) : QObject(parent) {}

SoftShadows *SoftShadows::create(QQmlEngine *engine, QJSEngine *)
{
    if (!engine->imageProvider(kProviderId))
        engine->addImageProvider(kProviderId, new ShadowImageProvider);
    return new SoftShadows;
}

QUrl SoftShadows::source(const QColor &color, qreal blurRadius, qreal radius) const
{
    return QUrl(QStringLiteral("image://%1/%2/%3/%4")
                    .arg(kProviderId)
                    .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                    .arg(blurRadius)
                    .arg(radius));
}

qreal SoftShadows::sigma(qreal blurRadius)
{
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

int SoftShadows::pad(qreal blurRadius) const
{
    return int(std::ceil(sigma(blurRadius) * 3));
}

int SoftShadows::border(qreal blurRadius, qreal radius) const
{
    return 2 * pad(blurRadius) + int(std::ceil(radius));
}

QImage SoftShadows::image(const QColor &color, qreal blurRadius, qreal radius)
{
    const qreal s = sigma(blurRadius);
    const int reach = int(std::ceil(s * 3));
    const int corner = int(std::ceil(radius));
    const int side = 2 * (reach + corner + reach) + 1;

    // The box's coverage, antialiased.
    QImage shape(side, side, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(reach, reach, side - 2 * reach, side - 2 * reach), radius, radius);
        painter.fillPath(box, Qt::black);
    }
    std::vector<float> alpha(size_t(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            alpha[size_t(y * side + x)] = shape.constScanLine(y)[x] / 255.f;

    if (s > 0) {
        std::vector<float> kernel(size_t(2 * reach + 1));
        float total = 0;
        for (int k = -reach; k <= reach; ++k)
            total += kernel[size_t(k + reach)] = std::exp(-float(k * k) / float(2 * s * s));
        for (float &w : kernel)
            w /= total;
        blurLine(alpha, side, side, true, kernel);
        blurLine(alpha, side, side, false, kernel);
    }

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            QColor c = color;
            c.setAlphaF(std::clamp(color.alphaF() * alpha[size_t(y * side + x)], 0.f, 1.f));
            line[x] = qPremultiply(c.rgba());
        }
    }
    return out;
}

}  // namespace velnora
