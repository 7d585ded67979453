/*
 * Helpers that give a test an address nobody listens on, switch accessibility on without a screen
 * reader, and wait out calls already queued.
 */
#include "support/test_support.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include <memory>

namespace velnora::testing {

QString closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

void activateAccessibility()
{
    QAccessible::installUpdateHandler([](QAccessibleEvent *) {});
    QAccessible::setActive(true);
}

bool queuedCallsRan(int timeoutMs)
{
    // Shared with the queued call, which may still run after a timeout, when a plain local would
    // be gone.
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *ran; }, timeoutMs);
}

}  // namespace velnora::testing
