#pragma once

#include "core/value.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <QStringList>

namespace velnora {

// A student's profile, decoded from users/{uid}.
class UserModel {
    Q_GADGET
    Q_PROPERTY(QString uid MEMBER uid CONSTANT)
    Q_PROPERTY(QString username MEMBER username CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString surname MEMBER surname CONSTANT)
    Q_PROPERTY(qint64 grade MEMBER grade CONSTANT)
    // The three maps for QML: lists of lesson ids, reals and booleans.
    Q_PROPERTY(QVariantMap completedLessons READ completedLessonsVariant CONSTANT)
    Q_PROPERTY(QVariantMap courseProgress READ courseProgressVariant CONSTANT)
    Q_PROPERTY(QVariantMap isStarted READ isStartedVariant CONSTANT)
public:
    QString uid;
    QString username;
    QString name;
    QString surname;
    qint64 grade = 0;
    QMap<QString, QStringList> completedLessons;  // course id -> lesson ids
    QMap<QString, double> courseProgress;         // course id -> 0..100
    QMap<QString, bool> isStarted;                // course id -> true

    // Lenient for most keys; raises a type failure for a non-numeric grade
    // and for an isStarted that is not a map of booleans.
    static UserModel fromMap(const ValueMap &map);
    // The eight keys, in document order.
    ValueMap toMap() const;

    // This profile as it will be once lessonId of courseId is recorded as
    // finished, by the rule the stored profile is updated by
    // (applyCompletion in course_progress.h): the lesson added to the
    // course's list (unless there), the course's progress recomputed and the
    // course started. Shown before the store has the write.
    UserModel withCompletedLesson(const QString &courseId, const QString &lessonId, qint64 totalLessons) const;

    QVariantMap completedLessonsVariant() const;
    QVariantMap courseProgressVariant() const;
    QVariantMap isStartedVariant() const;

    friend bool operator==(const UserModel &, const UserModel &) = default;
};

}  // namespace velnora

Q_DECLARE_METATYPE(velnora::UserModel)
