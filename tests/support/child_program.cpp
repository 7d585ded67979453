/*
 * Writes the child's lines to its two standard streams and counts logged failures through one
 * process-wide message handler. The first ChildProgram constructed installs it, and the count is
 * shared by all instances.
 */
#include "support/child_program.h"

#include <QtGlobal>

#include <cstdio>

namespace velnora::testing {

namespace {

int g_failures = 0;
QtMessageHandler g_previous = nullptr;

void countFailures(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type >= QtWarningMsg && message.startsWith(QStringLiteral("Hata: ")))
        ++g_failures;
    g_previous(type, context, message);
}

}  // namespace

ChildProgram::ChildProgram(const QString &name) : m_name(name)
{
    // A second install would hand back countFailures itself as the previous handler, and
    // forwarding to it would recurse without end.
    if (!g_previous)
        g_previous = qInstallMessageHandler(countFailures);
}

void ChildProgram::say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int ChildProgram::fail(const QString &why) const
{
    std::fputs(qPrintable(m_name + QStringLiteral(": ") + why + u'\n'), stderr);
    return 1;
}

int ChildProgram::failuresLogged()
{
    return g_failures;
}

}  // namespace velnora::testing
