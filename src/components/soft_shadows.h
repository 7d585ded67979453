#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velnora {

// The soft shadows of rounded boxes as nine-patch images: one blurred
// rounded square per colour, blur and corner radius, drawn once and shared
// by every box that casts it (SoftShadow.qml stretches it with a
// BorderImage), instead of a blur pass per box.
//
// A shadow of blur radius b has the Gaussian sigma 0.57735 b + 0.5 and
// reaches pad = ceil(3 sigma) beyond its box. The image is a rounded square
// of side 2 (radius + pad) + 1 inset by pad on every side, blurred; its
// borders (pad + radius + pad) hold the corners, and its middle row and
// column are the plain edges, which stretch. A box too small for those
// corners (a circle, a pill) gets an image of its own size instead, drawn
// once per size and equally shared.
class SoftShadows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SoftShadows *create(QQmlEngine *engine, QJSEngine *);

    // The image's address for a shadow of colour, blur radius and corner
    // radius.
    Q_INVOKABLE QUrl source(const QColor &color, qreal blurRadius, qreal radius) const;
    // The address of the whole shadow of a box of this size (rounded up to
    // whole pixels), pad included on every side.
    Q_INVOKABLE QUrl boxSource(const QColor &color, qreal blurRadius, qreal radius, qreal width,
                               qreal height) const;
    // How far the shadow reaches beyond its box.
    Q_INVOKABLE int pad(qreal blurRadius) const;
    // The nine-patch's border on every side.
    Q_INVOKABLE int border(qreal blurRadius, qreal radius) const;

    static qreal sigma(qreal blurRadius);
    // The nine-patch image itself.
    static QImage image(const QColor &color, qreal blurRadius, qreal radius);
    // The whole shadow of a box of `box`'s size: (width + 2 pad) by
    // (height + 2 pad), the corner radius at most half the shorter side.
    static QImage boxImage(const QColor &color, qreal blurRadius, qreal radius, QSize box);

private:
    explicit SoftShadows(QObject *parent = nullptr);
};

}  // namespace velnora
