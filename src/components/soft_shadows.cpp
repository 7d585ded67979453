#include "components/soft_shadows.h"

#include "components/drawn_picture_cache.h"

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

// image://velnora-shadow/<argb>/<blur radius>/<corner radius>, the
// nine-patch, or with /<width>x<height> after it, a whole box's shadow.
class ShadowImageProvider : public QQuickImageProvider {
public:
    ShadowImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        const QStringList parts = id.split(u'/');
        if (parts.size() != 3 && parts.size() != 4)
            return {};
        const QColor color = QColor::fromRgba(parts[0].toUInt(nullptr, 16));
        std::function<QImage()> draw;
        if (parts.size() == 3) {
            draw = [=] { return SoftShadows::image(color, parts[1].toDouble(), parts[2].toDouble()); };
        } else {
            const QStringList size = parts[3].split(u'x');
            // Sizes come from the screens' own boxes; anything beyond a
            // window's size is not a shadow this provider draws.
            const int width = size.value(0).toInt(), height = size.value(1).toInt();
            if (size.size() != 2 || width <= 0 || height <= 0 || width > 4096 || height > 4096)
                return {};
            draw = [=] {
                return SoftShadows::boxImage(color, parts[1].toDouble(), parts[2].toDouble(), {width, height});
            };
        }
        // Drawn once, then read from the cache on later starts.
        const QImage image = DrawnPictureCache::picture(QStringLiteral("soft-shadow/") + id, draw);
        if (size)
            *size = image.size();
        return image;
    }
};

// out[x] += weight * in[x] for x < count, eight at a time where it can, in
// a form the compiler turns into vector instructions at -O2.
void addWeighted(float *__restrict out, const float *__restrict in, float weight, size_t count)
{
    size_t x = 0;
    for (; x + 8 <= count; x += 8)
        for (size_t i = 0; i < 8; ++i)
            out[x + i] += weight * in[x + i];
    for (; x < count; ++x)
        out[x] += weight * in[x];
}

// Blurs the alpha plane with a separable Gaussian kernel, edges taken as
// empty. Each pass adds the plane's shifted rows (or columns, through a
// zero-padded copy of each row) weighted by one kernel value at a time, with
// no bounds checks inside. Shadows are drawn on the UI thread while a screen
// loads, so this matters.
void gaussianBlur(std::vector<float> &alpha, int width, int height, const std::vector<float> &kernel)
{
    const int reach = int(kernel.size() / 2);
    const auto w = size_t(width);

    // Along the rows.
    std::vector<float> rows(alpha.size(), 0.f);
    std::vector<float> padded(w + 2 * size_t(reach), 0.f);
    for (int y = 0; y < height; ++y) {
        std::copy_n(alpha.begin() + std::ptrdiff_t(size_t(y) * w), width, padded.begin() + reach);
        float *out = rows.data() + size_t(y) * w;
        for (size_t k = 0; k < kernel.size(); ++k)
            addWeighted(out, padded.data() + k, kernel[k], w);
    }

    // Along the columns.
    std::fill(alpha.begin(), alpha.end(), 0.f);
    for (int y = 0; y < height; ++y) {
        float *out = alpha.data() + size_t(y) * w;
        const int first = std::max(0, y - reach), last = std::min(height - 1, y + reach);
        for (int sy = first; sy <= last; ++sy)
            addWeighted(out, rows.data() + size_t(sy) * w, kernel[size_t(sy - y + reach)], w);
    }
}

// The shadow of a rounded box `box` on a transparent canvas of `canvas`.
QImage blurredBox(const QColor &color, qreal blurRadius, QSize canvas, const QRectF &box, qreal radius)
{
    const qreal s = SoftShadows::sigma(blurRadius);
    const int reach = int(std::ceil(s * 3));
    const int width = canvas.width(), height = canvas.height();

    // The box's coverage, antialiased.
    QImage shape(canvas, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> alpha(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[size_t(y * width + x)] = shape.constScanLine(y)[x] / 255.f;

    if (s > 0) {
        std::vector<float> kernel(size_t(2 * reach + 1));
        float total = 0;
        for (int k = -reach; k <= reach; ++k)
            total += kernel[size_t(k + reach)] = std::exp(-float(k * k) / float(2 * s * s));
        for (float &w : kernel)
            w /= total;
        gaussianBlur(alpha, width, height, kernel);
    }

    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QColor c = color;
            c.setAlphaF(std::clamp(color.alphaF() * alpha[size_t(y * width + x)], 0.f, 1.f));
            line[x] = qPremultiply(c.rgba());
        }
    }
    return out;
}

}  // namespace

SoftShadows::SoftShadows(QObject *parent) : QObject(parent) {}

SoftShadows *SoftShadows::create(QQmlEngine *engine, QJSEngine *)
{
    if (!engine->imageProvider(kProviderId))
        engine->addImageProvider(kProviderId, new ShadowImageProvider);
    return new SoftShadows;
}

QUrl SoftShadows::boxSource(const QColor &color, qreal blurRadius, qreal radius, qreal width, qreal height) const
{
    return QUrl(source(color, blurRadius, radius).toString() + QStringLiteral("/%1x%2")
                                                                   .arg(int(std::ceil(width)))
                                                                   .arg(int(std::ceil(height))));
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
    const int reach = int(std::ceil(sigma(blurRadius) * 3));
    const int corner = int(std::ceil(radius));
    const int side = 2 * (reach + corner + reach) + 1;
    return blurredBox(color, blurRadius, {side, side}, QRectF(reach, reach, side - 2 * reach, side - 2 * reach),
                      radius);
}

QImage SoftShadows::boxImage(const QColor &color, qreal blurRadius, qreal radius, QSize box)
{
    const int reach = int(std::ceil(sigma(blurRadius) * 3));
    const QSize canvas(box.width() + 2 * reach, box.height() + 2 * reach);
    const qreal corner = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2.0);
    return blurredBox(color, blurRadius, canvas, QRectF(reach, reach, box.width(), box.height()), corner);
}

}  // namespace velnora
