/*
 * Seeds a memory backend with student accounts and course lessons, written under the paths
 * "users/<uid>" and "courses/<course>/lessons/<id>".
 */
#include "support/seed_documents.h"

#include "support/memory_backend.h"

namespace velnora::testing {

QString addStudent(MemoryBackend *backend, const QString &username, const QString &domain, UserModel profile,
                   const QString &password)
{
    // The account comes first because its uid names the profile document. Any uid or username in
    // the given profile is overwritten.
    profile.uid = backend->addAccount(username + u'@' + domain, password);
    profile.username = username;
    backend->putDocument(QStringLiteral("users/") + profile.uid, profile.toMap());
    return profile.uid;
}

void putLessons(MemoryBackend *backend, const QString &course, const QStringList &ids,
                const std::function<ValueMap(const QString &id)> &fieldsOf)
{
    // Ids "a" and "b" get order 1 and 2.
    qint64 order = 1;
    for (const QString &id : ids) {
        ValueMap fields = fieldsOf(id);
        fields.insert(QStringLiteral("order"), order++);
        backend->putDocument(QStringLiteral("courses/%1/lessons/%2").arg(course, id), fields);
    }
}

}  // namespace velnora::testing
