#include "pages/home/home_glow_picture.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace velnora {

namespace {

// The glows' colours' strength (AppPalette.alpha 0.3).
constexpr float kFaint = 0.3f;
// Each glow's shadow: blur radius 50 (sigma 0.57735 b + 0.5, as the app's
// shadows take it), spread 10.
constexpr qreal kShadowSigma = 50 * 0.57735 + 0.5;
constexpr qreal kShadowSpread = 10;

// A blur as the app's blurs drew it (Qt's GaussianBlur effect with 61
// samples): 61 taps spread evenly over `reach` pixels on either side,
// weighted by a Gaussian of `deviation` counted in taps, along the rows,
// then along the columns, edges repeated. With a deviation as large as the
// backdrop's (80 taps) that is nearly an even average over ±240 pixels.
struct Taps {
    static constexpr int kCount = 30;  // on either side of the centre
    qreal spacing;                     // pixels between two taps
    std::vector<double> weights;       // -kCount to kCount, summing to 1

    Taps(qreal reach, qreal deviation) : spacing(reach / kCount), weights(2 * kCount + 1)
    {
        double sum = 0;
        for (int k = -kCount; k <= kCount; ++k)
            sum += weights[size_t(k + kCount)] = std::exp(-double(k * k) / (2 * deviation * deviation));
        for (double &weight : weights)
            weight /= sum;
    }
};

// The backdrop's blur and the frost's, as the screens set them up.
Taps backdropBlur() { return Taps(240, 80); }
Taps frostBlur(qreal sigma) { return Taps(3 * sigma, sigma); }
// A shadow's pass reaches 3 sigma, rounded up.
Taps shadowBlur() { return Taps(std::ceil(3 * kShadowSigma), kShadowSigma); }

struct Glow {
    qreal x, y, diameter;
    QColor colour;
};

// Where the glows lie on a page of `page` pixels: two red, two gold, three of
// them reaching past the page's edges.
QList<Glow> glowsOn(QSize page, const HomeGlowPicture::Colours &colours)
{
    const qreal w = page.width(), h = page.height();
    return {
        {-100, -100, 400, colours.brandRed},
        {w + 120 - 450, 200, 450, colours.brandGold},
        {-80, h + 50 - 350, 350, colours.brandGold},
        {w + 80 - 300, h - 100 - 300, 300, colours.brandRed},
    };
}

// How much of a disc of `radius` round `centre` the shadow's blur leaves at
// `at`: the blur's taps summed over the disc, row of taps by row of taps
// (each row meets the disc in one run of taps, read off the running sums).
qreal shadowAt(QPointF at, QPointF centre, qreal radius, const Taps &taps, const std::vector<double> &runningSums)
{
    const int n = Taps::kCount;
    const auto upTo = [&](int k) { return k < -n ? 0.0 : runningSums[size_t(std::min(k, n) + n)]; };
    double sum = 0;
    for (int j = -n; j <= n; ++j) {
        const qreal dy = at.y() + j * taps.spacing - centre.y();
        if (std::abs(dy) >= radius)
            continue;
        const qreal half = std::sqrt(radius * radius - dy * dy);
        const int from = int(std::ceil((centre.x() - half - at.x()) / taps.spacing));
        const int to = int(std::floor((centre.x() + half - at.x()) / taps.spacing));
        if (to < -n || from > n || to < from)
            continue;
        sum += taps.weights[size_t(j + n)] * (upTo(to) - upTo(from - 1));
    }
    return sum;
}

// A picture as three planes of floats (0 to 1), row by row.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<float> channel[3];

    Planes(int w, int h, const QColor &fill) : width(w), height(h)
    {
        const float values[3] = {float(fill.redF()), float(fill.greenF()), float(fill.blueF())};
        for (int c = 0; c < 3; ++c)
            channel[c].assign(size_t(w) * size_t(h), values[c]);
    }
};

// Blurs the planes with `taps` on the picture's grid, edges repeated: taps a
// whole number of steps apart fall on grid points, taps closer than a step
// are gathered on the nearest ones.
void blur(Planes &planes, const Taps &taps)
{
    const int stride = std::max(1, int(std::lround(taps.spacing / HomeGlowPicture::kStep)));
    const int n = Taps::kCount;
    const int w = planes.width, h = planes.height;
    // The taps as the grid holds them: several taps may fall on one point
    // when they are closer than a step.
    std::vector<std::pair<int, float>> kernel;
    for (int k = -n; k <= n; ++k) {
        const int offset = taps.spacing >= HomeGlowPicture::kStep
                               ? k * stride
                               : int(std::lround(k * taps.spacing / HomeGlowPicture::kStep));
        if (!kernel.empty() && kernel.back().first == offset)
            kernel.back().second += float(taps.weights[size_t(k + n)]);
        else
            kernel.emplace_back(offset, float(taps.weights[size_t(k + n)]));
    }
    for (std::vector<float> &plane : planes.channel) {
        std::vector<float> rows(plane.size());
        for (int y = 0; y < h; ++y) {
            const float *in = plane.data() + size_t(y) * size_t(w);
            float *out = rows.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (const auto &[offset, weight] : kernel)
                    sum += weight * in[std::clamp(x + offset, 0, w - 1)];
                out[x] = sum;
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (const auto &[offset, weight] : kernel)
                    sum += weight * rows[size_t(std::clamp(y + offset, 0, h - 1)) * size_t(w) + size_t(x)];
                plane[size_t(y) * size_t(w) + size_t(x)] = sum;
            }
        }
    }
}

QImage toImage(const Planes &planes, int rows)
{
    QImage image(planes.width, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < planes.width; ++x) {
            const size_t at = size_t(y) * size_t(planes.width) + size_t(x);
            const auto level = [&](int c) { return std::clamp(int(std::lround(planes.channel[c][at] * 255)), 0, 255); };
            line[x] = qRgb(level(0), level(1), level(2));
        }
    }
    return image;
}

Planes fromImage(const QImage &image, int rows)
{
    Planes planes(image.width(), rows, Qt::black);
    for (int y = 0; y < rows; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const size_t at = size_t(y) * size_t(image.width()) + size_t(x);
            planes.channel[0][at] = float(qRed(line[x])) / 255;
            planes.channel[1][at] = float(qGreen(line[x])) / 255;
            planes.channel[2][at] = float(qBlue(line[x])) / 255;
        }
    }
    return planes;
}

// Lays `colour` at strength `alpha` over the point `at`.
void lay(Planes &planes, size_t at, const QColor &colour, float alpha)
{
    if (alpha <= 0)
        return;
    const float values[3] = {float(colour.redF()), float(colour.greenF()), float(colour.blueF())};
    for (int c = 0; c < 3; ++c)
        planes.channel[c][at] += (values[c] - planes.channel[c][at]) * alpha;
}

int gridPoints(qreal pixels)
{
    return std::max(1, int(std::ceil(pixels / HomeGlowPicture::kStep - 1e-9)));
}

int s_backdropsMade = 0;

}  // namespace

HomeGlowPicture::HomeGlowPicture(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void HomeGlowPicture::setBrandRed(const QColor &colour)
{
    if (colour == m_colours.brandRed)
        return;
    m_colours.brandRed = colour;
    changed();
}

void HomeGlowPicture::setBrandGold(const QColor &colour)
{
    if (colour == m_colours.brandGold)
        return;
    m_colours.brandGold = colour;
    changed();
}

void HomeGlowPicture::setPageGrey(const QColor &colour)
{
    if (colour == m_colours.pageGrey)
        return;
    m_colours.pageGrey = colour;
    changed();
}

void HomeGlowPicture::setPageSize(const QSizeF &size)
{
    if (size == m_pageSize)
        return;
    m_pageSize = size;
    changed();
}

void HomeGlowPicture::setFrost(qreal sigma)
{
    if (qFuzzyCompare(sigma, m_frost))
        return;
    m_frost = sigma;
    changed();
}

void HomeGlowPicture::changed()
{
    emit appearanceChanged();
    polish();
}

void HomeGlowPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

QSize HomeGlowPicture::page() const
{
    const QSizeF page = m_pageSize.isValid() && !m_pageSize.isEmpty() ? m_pageSize : size();
    return QSize(qCeil(page.width()), qCeil(page.height()));
}

void HomeGlowPicture::updatePolish()
{
    const QSize page = this->page();
    if (page.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6|%7")
                            .arg(page.width())
                            .arg(page.height())
                            .arg(m_colours.brandRed.rgba())
                            .arg(m_colours.brandGold.rgba())
                            .arg(m_colours.pageGrey.rgba())
                            .arg(m_frost)
                            .arg(m_frost > 0 ? height() : 0);
    if (key == m_key)
        return;
    m_key = key;
    const QImage backdrop = sharedBackdrop(page, m_colours);
    m_image = m_frost > 0 ? frosted(backdrop, height(), m_frost) : backdrop;
    m_imageChanged = true;
    update();
}

QSGNode *HomeGlowPicture::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        m_imageChanged = false;
        node->setTexture(window()->createTextureFromImage(m_image, QQuickWindow::TextureIsOpaque));
    }
    // Page pixel x lies at x / kStep on the picture's grid.
    node->setSourceRect(QRectF(0, 0, width() / kStep, height() / kStep));
    node->setRect(boundingRect());
    return node;
}

QImage HomeGlowPicture::backdrop(QSize page, const Colours &colours)
{
    if (page.isEmpty())
        return {};
    ++s_backdropsMade;
    const int columns = gridPoints(page.width()), rows = gridPoints(page.height());
    Planes planes(columns, rows, colours.pageGrey);
    // A point past the page's right or bottom edge repeats the edge, as the
    // blur takes it.
    const auto pageX = [&](int i) { return std::min((i + 0.5) * kStep, page.width() - 0.5); };
    const auto pageY = [&](int j) { return std::min((j + 0.5) * kStep, page.height() - 0.5); };
    const Taps shadow = shadowBlur();
    std::vector<double> runningSums(shadow.weights.size());
    std::partial_sum(shadow.weights.begin(), shadow.weights.end(), runningSums.begin());
    const qreal shadowReach = Taps::kCount * shadow.spacing * std::sqrt(2.0);
    for (const Glow &glow : glowsOn(page, colours)) {
        const qreal radius = glow.diameter / 2;
        const QPointF centre(glow.x + radius, glow.y + radius);
        const qreal shadowRadius = radius + kShadowSpread;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                const QPointF at(pageX(i), pageY(j));
                const qreal distance = std::hypot(at.x() - centre.x(), at.y() - centre.y());
                const size_t index = size_t(j) * size_t(columns) + size_t(i);
                // The shadow counts twice: the scene the screen was designed
                // on drew both a shadow's blur and the blur's cached copy.
                if (distance < shadowRadius + shadowReach) {
                    const float alpha = kFaint * float(shadowAt(at, centre, shadowRadius, shadow, runningSums));
                    lay(planes, index, glow.colour, alpha);
                    lay(planes, index, glow.colour, alpha);
                }
                // The disc itself, its rim shared by the grid points it
                // passes between.
                const float inside = float(std::clamp((radius - distance) / kStep + 0.5, 0.0, 1.0));
                lay(planes, index, glow.colour, kFaint * inside);
            }
        }
    }
    blur(planes, backdropBlur());
    return toImage(planes, rows);
}

QImage HomeGlowPicture::frosted(const QImage &backdrop, qreal height, qreal sigma)
{
    if (backdrop.isNull() || height <= 0)
        return {};
    const int strip = std::min(backdrop.height(), gridPoints(height + 3 * sigma));
    Planes planes = fromImage(backdrop, strip);
    blur(planes, frostBlur(sigma));
    return toImage(planes, std::min(strip, gridPoints(height)));
}

QImage HomeGlowPicture::sharedBackdrop(QSize page, const Colours &colours)
{
    static QString lastKey;
    static QImage last;
    const QString key = QStringLiteral("%1x%2|%3|%4|%5")
                            .arg(page.width())
                            .arg(page.height())
                            .arg(colours.brandRed.rgba())
                            .arg(colours.brandGold.rgba())
                            .arg(colours.pageGrey.rgba());
    if (key != lastKey || last.isNull()) {
        last = backdrop(page, colours);
        lastKey = key;
    }
    return last;
}

int HomeGlowPicture::backdropsMade()
{
    return s_backdropsMade;
}

}  // namespace velnora
