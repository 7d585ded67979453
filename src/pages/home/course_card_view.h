#pragma once

#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// A course card's state, for QML: CourseCardState.Finished, .UnderWay, .New.
namespace CourseCardState {
Q_NAMESPACE
QML_ELEMENT
enum State { Finished, UnderWay, New };
Q_ENUM_NS(State)
}  // namespace CourseCardState

// What one course card of the home screen shows, as QML reads it: the
// course, its state (the card picks its colours from it), the progress and
// the button's label. UnifiedCourseCard derives it; a badge of the shelf is
// one that carries only courseId and title.
class CourseCardView {
    Q_GADGET
    QML_VALUE_TYPE(courseCard)
    Q_PROPERTY(QString courseId MEMBER courseId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    // The course's picture, a qrc URL.
    Q_PROPERTY(QUrl imageSource MEMBER imageSource)
    Q_PROPERTY(velnora::CourseCardState::State state MEMBER state)
    // The profile's progress in percent.
    Q_PROPERTY(double progress MEMBER progress)
    // The filled fraction of the progress bar, 0..1.
    Q_PROPERTY(double progressFraction MEMBER progressFraction)
    // "%" and the integer part of the progress.
    Q_PROPERTY(QString progressText MEMBER progressText)
    Q_PROPERTY(QString buttonLabel MEMBER buttonLabel)
    // Finished cards carry a check on the picture; cards under way a
    // progress row.
    Q_PROPERTY(bool showCheck READ showCheck STORED false)
    Q_PROPERTY(bool showProgress READ showProgress STORED false)

public:
    using State = CourseCardState::State;

    QString courseId;
    QString title;
    QString description;
    QUrl imageSource;
    State state = CourseCardState::New;
    double progress = 0;
    double progressFraction = 0;
    QString progressText;
    QString buttonLabel;

    bool showCheck() const { return state == CourseCardState::Finished; }
    bool showProgress() const { return state == CourseCardState::UnderWay; }

    friend bool operator==(const CourseCardView &, const CourseCardView &) = default;
};

}  // namespace velnora
