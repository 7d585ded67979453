#pragma once

#include "core/value.h"

#include <QMetaType>
#include <QString>

namespace velnora {

// One lesson of a course, decoded from courses/{courseId}/lessons/{id}.
class VideoModel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString videoUrl MEMBER videoUrl CONSTANT)
    Q_PROPERTY(QString duration MEMBER duration CONSTANT)
public:
    QString id;
    QString title;
    QString videoUrl;
    QString duration;

    // Raises a type failure when a key holds a value of the wrong kind.
    static VideoModel fromMap(const ValueMap &map, const QString &id);

    friend bool operator==(const VideoModel &, const VideoModel &) = default;
};

}  // namespace velnora

Q_DECLARE_METATYPE(velnora::VideoModel)
