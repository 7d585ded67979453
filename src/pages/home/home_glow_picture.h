#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The home screen's backdrop as one picture drawn on the CPU: the page
// colour with four glows (each a disc at 30 % of its colour over a shadow of
// the same colour, blur radius 50 and spread 10), all under the page's blur
// (deviation 80 over 240 pixels each side, edges repeating the page's border
// pixels), as the screen was designed with Qt's blur effect. With `frost`
// above 0 the item is the home bar's frost instead: the backdrop's strip
// behind the item blurred again with that deviation, the strip reaching
// 3 × frost below the item, as a backdrop blur takes it.
//
// The item shows the part of a page of `pageSize` (its own size unless set)
// that lies under it, the item being at the page's top left. The picture is
// worked out once per page size and colours on a grid of one point every
// kStep pixels (the page's blur has nothing finer to show) and drawn
// stretched with linear filtering; the backdrop and the frost share it. No
// layers, no passes on the GPU: a software renderer draws one small texture.
class HomeGlowPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor brandRed READ brandRed WRITE setBrandRed NOTIFY appearanceChanged)
    Q_PROPERTY(QColor brandGold READ brandGold WRITE setBrandGold NOTIFY appearanceChanged)
    Q_PROPERTY(QColor pageGrey READ pageGrey WRITE setPageGrey NOTIFY appearanceChanged)
    Q_PROPERTY(QSizeF pageSize READ pageSize WRITE setPageSize NOTIFY appearanceChanged)
    Q_PROPERTY(qreal frost READ frost WRITE setFrost NOTIFY appearanceChanged)

public:
    // Page pixels between two points of the picture's grid.
    static constexpr int kStep = 8;

    struct Colours {
        QColor brandRed;
        QColor brandGold;
        QColor pageGrey;
    };

    explicit HomeGlowPicture(QQuickItem *parent = nullptr);

    QColor brandRed() const { return m_colours.brandRed; }
    void setBrandRed(const QColor &colour);
    QColor brandGold() const { return m_colours.brandGold; }
    void setBrandGold(const QColor &colour);
    QColor pageGrey() const { return m_colours.pageGrey; }
    void setPageGrey(const QColor &colour);
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(const QSizeF &size);
    qreal frost() const { return m_frost; }
    void setFrost(qreal sigma);

    // The blurred backdrop of a page of `page` pixels, one grid point per
    // kStep pixels: ceil(width / kStep) by ceil(height / kStep), opaque.
    // Point (i, j) is the page at ((i + 0.5) kStep, (j + 0.5) kStep).
    static QImage backdrop(QSize page, const Colours &colours);
    // The frost of the top `height` pixels of that backdrop: its strip of
    // height + 3 sigma blurred with `sigma` (edges repeated), cut to
    // ceil(height / kStep) rows.
    static QImage frosted(const QImage &backdrop, qreal height, qreal sigma);

    // The same picture for the same page size and colours, once made (UI
    // thread): how the backdrop and the bar's frost share one.
    static QImage sharedBackdrop(QSize page, const Colours &colours);
    // How many backdrops have been worked out so far in this process.
    static int backdropsMade();

signals:
    void appearanceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void changed();
    QSize page() const;

    Colours m_colours{Qt::black, Qt::black, Qt::white};
    QSizeF m_pageSize;
    qreal m_frost = 0;

    // What the picture was made from, and the picture.
    QString m_key;
    QImage m_image;
    bool m_imageChanged = false;
};

}  // namespace velnora
