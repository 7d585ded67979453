/*
 * Registers three icon fonts with Qt's font database on a separate thread and gives QML their
 * family names. One shared future behind a mutex ties it together: startLoading fills it once, the
 * getters start the work themselves if nothing has yet and then block on it, and finishLoading
 * waits without starting anything.
 */
#include "components/icon_fonts.h"

#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QQmlEngine>

#include <future>
#include <mutex>

namespace velnora {

namespace {

struct Families {
    QString regular;
    QString round;
    QString outlined;
};

QString addFont(const QString &name)
{
    QFile file(QStringLiteral(":/qt/qml/Velnora/fonts/%1.ttf").arg(name));
    // A file that won't open and data the database rejects both give id -1, and so an empty family
    // name.
    const int id = file.open(QIODevice::ReadOnly) ? QFontDatabase::addApplicationFontFromData(file.readAll()) : -1;
    const QString family = id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    if (family.isEmpty())
        qWarning().noquote() << "Velnora: the icon font" << name << "could not be read";
    return family;
}

struct Loading {
    std::mutex lock;
    std::shared_future<Families> families;
};

Loading &loading()
{
    static Loading state;
    return state;
}

std::shared_future<Families> started()
{
    Loading &state = loading();
    std::lock_guard guard(state.lock);
    // Copied under the lock but waited on outside it, so a slow load never holds up other callers
    // here.
    return state.families;
}

const Families &families()
{
    IconFonts::startLoading();
    // The shared state lives on in loading().families.
    return started().get();
}

}  // namespace

void IconFonts::startLoading()
{
    Loading &state = loading();
    std::lock_guard guard(state.lock);
    // Valid from the first assignment on, even after the work is done, so the fonts are registered
    // once.
    if (state.families.valid())
        return;
    state.families = std::async(std::launch::async, [] {
        return Families{addFont(QStringLiteral("material-icons")), addFont(QStringLiteral("material-icons-round")),
                        addFont(QStringLiteral("material-icons-outlined"))};
    }).share();
}

void IconFonts::finishLoading()
{
    const std::shared_future<Families> families = started();
    if (families.valid())
        families.wait();
}

IconFonts *IconFonts::create(QQmlEngine *engine, QJSEngine *)
{
    return new IconFonts(engine);
}

QString IconFonts::regular() const
{
    return families().regular;
}

QString IconFonts::round() const
{
    return families().round;
}

QString IconFonts::outlined() const
{
    return families().outlined;
}

}  // namespace velnora
