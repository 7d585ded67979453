#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velnora {

// The app's logo on a filled disc, drawn on the CPU as one picture (the
// account screens' badge). As one texture it costs the renderer one kind of
// drawing where a disc and a picture on it cost several, which on a software
// renderer is a noticeable part of the sign-in screen's first frame; and
// kept on disk (DrawnPictureCache), later starts read a small picture
// instead of decoding and scaling the full-size logo.
class LogoDisc : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static LogoDisc *create(QQmlEngine *engine, QJSEngine *);

    // The address of a disc of this diameter and fill with the logo fitted
    // inside it, padding away from its edge (logical pixels); give the
    // Image the diameter as its sourceSize so that it is drawn at the
    // screen's pixel ratio.
    Q_INVOKABLE QUrl source(qreal diameter, qreal padding, const QColor &fill) const;

    // The picture: side × side pixels, the padding in the same pixels.
    // Null for a side of 0 or above 1024, or a logo that cannot be read.
    static QImage image(int side, qreal padding, const QColor &fill);

    // The logo's file (a resource of the app).
    static QString logoFile();

private:
    explicit LogoDisc(QObject *parent = nullptr);
};

}  // namespace velnora
