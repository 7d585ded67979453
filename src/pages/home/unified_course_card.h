#pragma once

#include "models/course_data_model.h"
#include "models/user_model.h"
#include "pages/home/course_card_view.h"

#include <QString>

namespace velnora {

// What one course card of the home screen shows, derived from the course,
// the profile as it is now and the creator's verdict that the course is
// finished. The card itself (QML) only draws these values.
class UnifiedCourseCard {
public:
    using State = CourseCardView::State;

    static State stateFor(const UserModel &profile, const QString &courseId, bool isCompleted);
    // The profile's progress for the course in percent, 0 when it has none.
    static double progressFor(const UserModel &profile, const QString &courseId);
    // "%" followed by the integer part of the progress (99.99 gives "%99").
    static QString percentText(double progress);
    // The fraction of the progress bar that is filled, full from 100 on.
    static double barFraction(double progress);
    static QString buttonLabel(State state);

    // The picture of a course, chosen from keywords of its title. The title
    // is lower-cased without regard to any locale, so "YAZILIM" becomes
    // "yazilim" and does not match "yazılım".
    static QString _getImagePath(const QString &title);

    // Everything the card view binds to.
    static CourseCardView viewData(const CourseData &course, const UserModel &profile, bool isCompleted);
    // The card of a finished course made from the course's card in the
    // catalogue (viewData with isCompleted false): the same card, finished.
    static CourseCardView finished(CourseCardView card);
};

}  // namespace velnora
