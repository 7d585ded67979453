#pragma once

#include "core/value.h"
#include "models/user_model.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velnora::testing {

class MemoryBackend;

// What the app's tests put into a MemoryBackend before the app starts.

// An account that signs in as `username` (its address username@domain) and
// its profile document: `profile` with its uid and username filled in.
// Returns the uid.
QString addStudent(MemoryBackend *backend, const QString &username, const QString &domain, UserModel profile = {},
                   const QString &password = QStringLiteral("secret1"));

// The lessons of a course, in the order of ids (their "order" field 1, 2,
// …), each with the fields that fieldsOf gives for its id.
void putLessons(MemoryBackend *backend, const QString &course, const QStringList &ids,
                const std::function<ValueMap(const QString &id)> &fieldsOf);

}  // namespace velnora::testing
