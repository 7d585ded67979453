#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// A disc of one colour as a Gaussian blur of the given sigma leaves it: the
// soft glows behind the account and home screens. The disc is centred in the
// item; make the item at least 2 × (discRadius + 3 × sigma) wide and high so
// that the glow is not cut off.
//
// Blurring a flat background with discs on it gives the background plus each
// disc's blurred mask in the disc's colour, so drawing the blurred discs
// directly looks the same as blurring the whole scene, at a fraction of the
// cost.
class BlurredDisc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal discRadius READ discRadius WRITE setDiscRadius NOTIFY changed)
    Q_PROPERTY(qreal sigma READ sigma WRITE setSigma NOTIFY changed)

public:
    explicit BlurredDisc(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal discRadius() const { return m_discRadius; }
    void setDiscRadius(qreal radius);
    qreal sigma() const { return m_sigma; }
    void setSigma(qreal sigma);

    void paint(QPainter *painter) override;

    // How much of a disc of radius `radius`, blurred with `sigma`, covers a
    // point at `distance` from its centre: 0 to 1.
    static qreal coverage(qreal distance, qreal radius, qreal sigma);

    // The texture a glow of this size and sigma is painted into. A blurred
    // disc changes over tens of pixels: painted with one point every sigma/10
    // pixels (at most 8) and stretched with linear filtering it looks the
    // same, and costs a small part of the painting, of the texture's memory
    // and of the renderer's reading it. Without blur, one point per pixel.
    static QSize textureSizeFor(QSizeF size, qreal sigma);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void changed();

private:
    void updateTextureSize();

    QColor m_color = Qt::black;
    qreal m_discRadius = 0;
    qreal m_sigma = 0;
};

}  // namespace velnora
