/*
 * Routes Qt's process-wide log messages to the one live LogCapture through a static pointer,
 * because a Qt message handler is a plain function and carries no object.
 */
#include "support/log_capture.h"

#include <QStringList>

namespace velnora::testing {

namespace {
LogCapture *s_active = nullptr;
}

LogCapture::LogCapture()
{
    Q_ASSERT(!s_active);
    s_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_active = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A null category becomes an empty one. Captured messages are not passed on to the previous
    // handler.
    if (s_active)
        s_active->m_lines << Line{type, QString::fromUtf8(context.category ? context.category : ""), message};
}

QStringList LogCapture::ownMessages() const
{
    QStringList out;
    for (const Line &l : m_lines)
        if (l.category.startsWith(QStringLiteral("velnora")))
            out << l.message;
    return out;
}

}  // namespace velnora::testing
