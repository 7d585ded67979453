#pragma once

#include <QColor>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// A picture scaled to cover the item (cropping what overflows) over a fill
// colour, with its top corners rounded: the picture area of a course card.
// The rounded picture is made once per picture, size and radius, and every
// item in a window that shows the same one draws the same texture, so a
// thousand cards of four pictures cost four textures and no off-screen
// pass. status follows Image.status: Null, Ready, Loading, Error; a picture
// that cannot be read leaves the rounded fill alone.
class RoundedPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY appearanceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit RoundedPicture(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);
    Status status() const { return m_status; }

    // The rounded picture at a size in pixels (the fill alone for a null
    // picture).
    static QImage rounded(const QImage &picture, QSize size, qreal radius, const QColor &fill);

signals:
    void sourceChanged();
    void appearanceChanged();
    void statusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QUrl m_source;
    qreal m_radius = 0;
    QColor m_fillColor = Qt::transparent;
    Status m_status = Null;
};

}  // namespace velnora
