#pragma once

#include "notices/notice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velnora {

// The app-wide queue of notice bars, drawn by NoticeHost in the app's window.
// One bar is shown at a time, for its duration; bars asked for meanwhile wait
// their turn. The queue outlives every page, so a bar stays up after the page
// that asked for it is gone.
//
// From C++: NoticeQueue::instance()->show(NoticeOptions{...}) returns the
// Notice (hold it in a QPointer; it is deleted some time after it closed).
// From QML: NoticeQueue.show({ kind: Notice.Error, text: "...", floating: true }).
class NoticeQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(velnora::Notice *current READ current NOTIFY currentChanged)
    Q_PROPERTY(int waiting READ waiting NOTIFY waitingChanged)

public:
    // Pause between one bar closing and the next one showing, for the host's
    // exit animation.
    static constexpr int switchDelayMs = 200;

    // No default argument: QML must get the instance from create(), not make
    // its own.
    explicit NoticeQueue(QObject *parent);
    ~NoticeQueue() override;

    Notice *show(const NoticeOptions &options);
    Q_INVOKABLE velnora::Notice *show(const QVariantMap &options);
    // Closes the bar shown now; the next one follows.
    Q_INVOKABLE void hideCurrent();
    // Drops every bar, the one shown included.
    Q_INVOKABLE void clear();

    Notice *current() const { return m_current; }
    int waiting() const { return int(m_waiting.size()); }

    // The app's queue, made on first use.
    static NoticeQueue *instance();
    static NoticeQueue *create(QQmlEngine *, QJSEngine *);

signals:
    void currentChanged();
    void waitingChanged();

private:
    friend class Notice;
    void remove(Notice *notice, Notice::CloseReason reason);
    void closeCurrent(Notice::CloseReason reason);
    void showNext();
    void retire(Notice *notice, Notice::CloseReason reason);

    QList<Notice *> m_waiting;
    Notice *m_current = nullptr;
    QTimer m_durationTimer;
    QTimer m_switchTimer;
};

}  // namespace velnora
