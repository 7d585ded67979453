#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// What the store-problem window shows and offers when the embedded store's
// database cannot be opened: the file and what is wrong with it, closing
// the app with the file untouched, or moving the file aside (renamed, never
// deleted) and starting with an empty store. AppStartup makes one and
// listens to its signals.
class StoreProblem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the start-up")
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString moveError READ moveError NOTIFY moveErrorChanged)

public:
    // directory holds the database file (see DocumentDatabase::fileName).
    StoreProblem(QString directory, QString filePath, QString detail, QObject *parent = nullptr);

    QString filePath() const;
    QString detail() const { return m_detail; }
    // Why the last move failed, in Turkish; empty before and after a move
    // that worked.
    QString moveError() const { return m_moveError; }
    // Where the file went, once moved.
    QString movedTo() const { return m_movedTo; }

    // Moves the file aside; emits moved() on success (on a later turn of
    // the event loop), sets moveError otherwise.
    Q_INVOKABLE void moveAsideAndStart();
    // Leaves the file as it is and ends the start-up.
    Q_INVOKABLE void quit();

signals:
    void moved();
    void quitRequested();
    void moveErrorChanged();

private:
    QString m_directory;
    QString m_filePath;
    QString m_detail;
    QString m_moveError;
    QString m_movedTo;
};

}  // namespace velnora
