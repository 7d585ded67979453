#include "components/blurred_disc.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace velnora {

namespace {

// e^-x · I0(x), the exponentially scaled modified Bessel function of order 0
// (polynomial approximations of Abramowitz & Stegun 9.8.1 and 9.8.2).
double scaledBesselI0(double x)
{
    x = std::abs(x);
    if (x <= 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        const double i0 = 1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732
                          + t * (0.0360768 + t * 0.0045813)))));
        return i0 * std::exp(-x);
    }
    const double t = 3.75 / x;
    return (0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281
            + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))))
           / std::sqrt(x);
}

constexpr int gradientStops = 48;

}  // namespace

BlurredDisc::BlurredDisc(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &BlurredDisc::changed, this, [this] { update(); });
}

void BlurredDisc::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit changed();
}

void BlurredDisc::setDiscRadius(qreal radius)
{
    if (qFuzzyCompare(m_discRadius, radius))
        return;
    m_discRadius = radius;
    emit changed();
}

void BlurredDisc::setSigma(qreal sigma)
{
    if (qFuzzyCompare(m_sigma, sigma))
        return;
    m_sigma = sigma;
    updateTextureSize();
    emit changed();
}

QSize BlurredDisc::textureSizeFor(QSizeF size, qreal sigma)
{
    const qreal step = sigma > 0 ? std::clamp(sigma / 10, 1.0, 8.0) : 1.0;
    return QSize(std::max(1, int(std::ceil(size.width() / step))), std::max(1, int(std::ceil(size.height() / step))));
}

void BlurredDisc::updateTextureSize()
{
    setTextureSize(textureSizeFor(size(), m_sigma));
}

void BlurredDisc::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        updateTextureSize();
}

qreal BlurredDisc::coverage(qreal distance, qreal radius, qreal sigma)
{
    if (radius <= 0)
        return 0;
    if (sigma <= 0)
        return distance <= radius ? 1 : 0;
    // The blurred disc at distance r: the integral over the disc's rings of
    // radius p of the ring's Gaussian weight,
    //   ∫0^R p/σ² · exp(-(r² + p²) / 2σ²) · I0(r·p/σ²) dp,
    // written with the scaled Bessel function so that nothing overflows.
    const double r = std::abs(distance);
    const double s2 = sigma * sigma;
    // Rings further than 8 sigma from r weigh nothing worth counting.
    const double from = std::max(0.0, r - 8 * sigma);
    const double to = std::min(double(radius), r + 8 * sigma);
    if (to <= from)
        return 0;
    const int steps = 256;
    const double h = (to - from) / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double p = from + i * h;
        const double f = p / s2 * std::exp(-(r - p) * (r - p) / (2 * s2)) * scaledBesselI0(r * p / s2);
        sum += (i == 0 || i == steps) ? f / 2 : f;
    }
    return std::clamp(sum * h, 0.0, 1.0);
}

void BlurredDisc::paint(QPainter *painter)
{
    if (m_discRadius <= 0 || !m_color.isValid())
        return;
    const QPointF centre(width() / 2, height() / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (m_sigma <= 0) {
        painter->setBrush(m_color);
        painter->drawEllipse(centre, m_discRadius, m_discRadius);
        return;
    }
    const qreal reach = m_discRadius + 3 * m_sigma;
    QRadialGradient gradient(centre, reach);
    for (int i = 0; i <= gradientStops; ++i) {
        const qreal t = qreal(i) / gradientStops;
        QColor c = m_color;
        c.setAlphaF(m_color.alphaF() * (i == gradientStops ? 0 : coverage(t * reach, m_discRadius, m_sigma)));
        gradient.setColorAt(t, c);
    }
    // Beyond the gradient's radius the brush is fully transparent; filling
    // the whole item avoids an antialiased outline at the glow's rim.
    painter->fillRect(QRectF(0, 0, width(), height()), gradient);
}

}  // namespace velnora
