#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// One notice bar, queued by NoticeQueue. Its properties never change; it lives
// until it has been closed. It tells what kind of message it carries; the
// host picks the bar's colours from the kind.
class Notice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Notices are shown through NoticeQueue")
    Q_PROPERTY(velnora::Notice::Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(int textWeight READ textWeight CONSTANT)
    Q_PROPERTY(bool floating READ floating CONSTANT)
    Q_PROPERTY(int duration READ duration CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(int actionWeight READ actionWeight CONSTANT)
    Q_PROPERTY(qreal actionPadding READ actionPadding CONSTANT)
    Q_PROPERTY(QString leading READ leading CONSTANT)
    Q_PROPERTY(QVariant leadingComponent READ leadingComponent CONSTANT)
    Q_PROPERTY(qreal margin READ margin CONSTANT)
    Q_PROPERTY(qreal radius READ radius CONSTANT)
    Q_PROPERTY(qreal elevation READ elevation CONSTANT)
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)

public:
    // What the bar tells: a plain message, a failure, or a countdown to
    // something that happens unless it is cancelled.
    enum Kind { Default, Error, Countdown };
    Q_ENUM(Kind)

    enum class CloseReason { Timeout, Action, Hidden };
    Q_ENUM(CloseReason)

    // How a bar looks and behaves. Lengths are logical pixels; a negative
    // length means the host's default for the bar's behaviour.
    struct Options {
        enum class Leading { None, ProgressRing };

        Kind kind = Default;
        QString text;
        int textWeight = 400;                   // QFont::Weight scale
        bool floating = false;                  // floating above the bottom edge, or fixed to it
        int durationMs = 4000;
        QString actionLabel;                    // empty: no action button
        bool actionCloses = true;               // false: the asker closes the bar, or leaves it up
        int actionWeight = 500;
        qreal actionPadding = -1;               // horizontal inner space of the action button
        Leading leading = Leading::None;        // a built-in item before the text
        QVariant leadingComponent;              // a QML Component drawn before the text
        qreal margin = -1;                      // floating bars: space on every side
        qreal radius = -1;
        qreal elevation = -1;

        // From a QML object literal with the same keys ("kind": a
        // Notice.Kind, "text", "floating", "duration", "actionLabel",
        // "actionCloses",
        // "leading": "progressRing" or a Component, ...).
        static Options fromMap(const QVariantMap &map);
    };

    explicit Notice(Options options, QObject *parent = nullptr);

    const Options &options() const { return m_options; }
    Kind kind() const { return m_options.kind; }
    QString text() const { return m_options.text; }
    int textWeight() const { return m_options.textWeight; }
    bool floating() const { return m_options.floating; }
    int duration() const { return m_options.durationMs; }
    QString actionLabel() const { return m_options.actionLabel; }
    int actionWeight() const { return m_options.actionWeight; }
    qreal actionPadding() const { return m_options.actionPadding; }
    QString leading() const;
    QVariant leadingComponent() const { return m_options.leadingComponent; }
    qreal margin() const { return m_options.margin; }
    qreal radius() const { return m_options.radius; }
    qreal elevation() const { return m_options.elevation; }
    bool isClosed() const { return m_closed; }

    // The action button was pressed: tells the asker, then the bar closes
    // unless its options leave that to the asker.
    Q_INVOKABLE void triggerAction();
    // Closes the bar (or drops it from the queue when it is still waiting).
    Q_INVOKABLE void hide();

signals:
    void actionTriggered();
    void closedChanged();
    void finished(velnora::Notice::CloseReason reason);

private:
    friend class NoticeQueue;
    void markClosed(CloseReason reason);

    Options m_options;
    bool m_closed = false;
};

using NoticeOptions = Notice::Options;

}  // namespace velnora
