#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace velnora::testing {

// Collects the log lines written while it exists (message handler installed
// in the constructor, the previous one restored in the destructor). One
// instance at a time.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<Line> &lines() const { return m_lines; }
    // The messages of the lines whose category starts with "velnora".
    QStringList ownMessages() const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QtMessageHandler m_previous;
    QList<Line> m_lines;
};

}  // namespace velnora::testing
