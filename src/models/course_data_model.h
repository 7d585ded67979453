#pragma once

#include "core/value.h"

#include <QMetaType>
#include <QString>

namespace velnora {

// One course of the catalogue, decoded from courses/{id}.
class CourseData {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
public:
    QString id;
    QString title;
    QString description;

    // Raises a type failure when a key holds a value of the wrong kind.
    static CourseData fromMap(const ValueMap &map, const QString &id);

    friend bool operator==(const CourseData &, const CourseData &) = default;
};

}  // namespace velnora

Q_DECLARE_METATYPE(velnora::CourseData)
