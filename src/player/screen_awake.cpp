/*
 * Turns an on/off wish into the platform's own way of keeping a display on. setActive drops
 * repeats and passes each real change to inhibit or uninhibit, which have one body per platform:
 * Windows sets flags on the calling thread, while elsewhere an asynchronous call yields a cookie
 * that must be handed back to end the hold. Since the wish may flip before the reply arrives, the
 * reply handler checks m_active again and either keeps the cookie or returns it.
 */
#include "player/screen_awake.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#endif

namespace velnora {

namespace {

#ifndef Q_OS_WIN
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
#endif

}  // namespace

ScreenAwake::ScreenAwake(QObject *parent) : QObject(parent) {}

ScreenAwake::~ScreenAwake()
{
    setActive(false);
}

void ScreenAwake::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        inhibit();
    else
        uninhibit();
}

#ifdef Q_OS_WIN

void ScreenAwake::inhibit()
{
    // ES_CONTINUOUS makes the flags last until the next such call; without it they would only
    // reset the idle timers once. The setting belongs to the calling thread, so uninhibit must run
    // on the same one.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
}

void ScreenAwake::uninhibit()
{
    SetThreadExecutionState(ES_CONTINUOUS);
}

#else

static void releaseCookie(uint cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("UnInhibit"));
    call << cookie;
    bus.send(call);
}

void ScreenAwake::inhibit()
{
    // Switching off and on again before the first reply sends nothing new: that reply finds
    // m_active true and its cookie is kept. A second request would overwrite m_cookie and leave
    // the first hold without an owner.
    if (m_holdsCookie || m_requestPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("Velnora") << QStringLiteral("Ders videosu oynatılıyor");
    m_requestPending = true;
    // The watcher is not our child: when this object is gone before the
    // reply comes, the cookie is still handed back.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QPointer<ScreenAwake> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (self)
            self->m_requestPending = false;
        if (reply.isError())
            return;  // no screen saver service: nothing to hold
        if (!self || !self->m_active) {
            // Playback stopped while the call was on its way.
            releaseCookie(reply.value());
            return;
        }
        self->m_cookie = reply.value();
        self->m_holdsCookie = true;
    });
}

void ScreenAwake::uninhibit()
{
    // A pending Inhibit is released when its reply comes.
    if (!m_holdsCookie)
        return;
    m_holdsCookie = false;
    releaseCookie(m_cookie);
}

#endif

}  // namespace velnora
