#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velnora {

// The Material icon fonts (filled, rounded and outlined), by family name.
//
// Reading them (WOFF2: Brotli, then FreeType) takes a good part of the
// sign-in screen's start-up on the GUI thread, so the app starts it on a
// thread of its own (startLoading) while its QML is compiled; the first use
// of a family, from QML through this singleton, waits for it if it has not
// finished. The font database may be called from any thread.
class IconFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString regular READ regular CONSTANT)
    Q_PROPERTY(QString round READ round CONSTANT)
    Q_PROPERTY(QString outlined READ outlined CONSTANT)

public:
    static IconFonts *create(QQmlEngine *engine, QJSEngine *);

    // Starts registering the fonts; returns at once. Later calls do nothing.
    static void startLoading();
    // Waits for the registering, if started: before the application object
    // (and the font database with it) goes.
    static void finishLoading();

    // The families; each waits for the fonts. Empty for a font that could
    // not be read.
    QString regular() const;
    QString round() const;
    QString outlined() const;

private:
    explicit IconFonts(QObject *parent = nullptr) : QObject(parent) {}
};

}  // namespace velnora
