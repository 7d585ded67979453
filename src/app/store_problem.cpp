/*
 * Carries the user's choice about an unopenable store file from the window to the start-up code.
 * Moving the file aside or quitting ends in a signal sent on a later event loop turn, while a
 * failed move only updates the error text.
 */
#include "app/store_problem.h"

#include "backend/embedded/document_database.h"

#include <QDir>
#include <QDebug>
#include <QTimer>

namespace velnora {

StoreProblem::StoreProblem(QString directory, QString filePath, QString detail, QObject *parent)
    : QObject(parent), m_directory(std::move(directory)), m_filePath(std::move(filePath)), m_detail(std::move(detail))
{
}

QString StoreProblem::filePath() const
{
    return QDir::toNativeSeparators(m_filePath);
}

void StoreProblem::moveAsideAndStart()
{
    QString error;
    // On failure no moved() follows, so the user can try again or quit.
    if (!DocumentDatabase::moveAside(m_directory, &m_movedTo, &error)) {
        m_moveError = QStringLiteral("Dosya kenara alınamadı: ") + error;
        qCritical().noquote() << QStringLiteral("Hata: ") + m_moveError;
        emit moveErrorChanged();
        return;
    }
    qInfo().noquote() << QStringLiteral("Velnora: %1 kenara alındı: %2")
                             .arg(QDir::toNativeSeparators(m_filePath), QDir::toNativeSeparators(m_movedTo));
    // Clears the message of an earlier failed attempt, notifying only if there was one.
    if (!m_moveError.isEmpty()) {
        m_moveError.clear();
        emit moveErrorChanged();
    }
    // The window that asked goes with what follows; not while its handler runs.
    QTimer::singleShot(0, this, [this] { emit moved(); });
}

void StoreProblem::quit()
{
    // Deferred for the same reason as moved(); with this object as context, the call is dropped if
    // it is destroyed first.
    QTimer::singleShot(0, this, [this] { emit quitRequested(); });
}

}  // namespace velnora
