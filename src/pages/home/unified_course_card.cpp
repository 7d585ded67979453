/*
 * Turns a course and a profile into the values a card draws. viewData() reads the progress once
 * and derives both the bar and the percent text from it, while the state picks the button label.
 * finished() replaces only state and label, so an existing catalogue card can become a finished
 * one without being rebuilt.
 */
#include "pages/home/unified_course_card.h"

#include "models/course_progress.h"

#include <QHash>

#include <array>
#include <cmath>
#include <utility>

namespace velnora {

UnifiedCourseCard::State UnifiedCourseCard::stateFor(const UserModel &profile, const QString &courseId,
                                                     bool isCompleted)
{
    // The caller's verdict wins over the profile, even for a course not marked as started.
    if (isCompleted)
        return State::Finished;
    if (profile.isStarted.value(courseId, false))
        return State::UnderWay;
    return State::New;
}

double UnifiedCourseCard::progressFor(const UserModel &profile, const QString &courseId)
{
    return profile.courseProgress.value(courseId, 0.0);
}

QString UnifiedCourseCard::percentText(double progress)
{
    const double whole = std::trunc(progress);
    // A NaN or infinite progress shows as %0, since converting it to an integer would be
    // undefined.
    return u'%' + QString::number(std::isfinite(whole) ? qint64(whole) : 0);
}

double UnifiedCourseCard::barFraction(double progress)
{
    // Written as a negation so that NaN, which fails every comparison, gives an empty bar just as
    // zero and negative values do.
    if (!(progress > 0))
        return 0.0;
    return isFullProgress(progress) ? 1.0 : progress / kFullProgress;
}

QString UnifiedCourseCard::buttonLabel(State state)
{
    switch (state) {
    case State::Finished: return QStringLiteral("Tekrar İzle");
    case State::UnderWay: return QStringLiteral("Devam Et");
    case State::New: return QStringLiteral("Başla");
    }
    return {};
}

QString UnifiedCourseCard::_getImagePath(const QString &title)
{
    static const std::array<std::pair<QString, QString>, 6> table{{
        {QStringLiteral("arduino"), QStringLiteral("assets/arduinovelnora.png")},
        {QStringLiteral("satranç"), QStringLiteral("assets/chessOne.png")},
        {QStringLiteral("chess"), QStringLiteral("assets/chessOne.png")},
        {QStringLiteral("kodlama"), QStringLiteral("assets/programing.png")},
        {QStringLiteral("yazılım"), QStringLiteral("assets/programing.png")},
        {QStringLiteral("programlama"), QStringLiteral("assets/programing.png")},
    }};
    // QString::toLower applies Unicode's own mapping, whatever the locale.
    const QString lowered = title.toLower();
    // The first match wins, so table order matters: a title with both "arduino" and "kodlama" gets
    // the arduino picture. Keywords must be lower case, because the title is.
    for (const auto &[keyword, path] : table)
        if (lowered.contains(keyword))
            return path;
    return QStringLiteral("assets/design.png");
}

namespace {
// The picture's resource URL; the few pictures share their URLs (and the
// comparisons between them stay cheap).
QUrl pictureUrl(const QString &path)
{
    // Filled on first use of each path and kept for the life of the process. It has no lock, so
    // calls must not overlap across threads.
    static QHash<QString, QUrl> urls;
    auto it = urls.constFind(path);
    if (it == urls.cend())
        it = urls.insert(path, QUrl(QStringLiteral("qrc:/qt/qml/Velnora/") + path));
    return *it;
}
}  // namespace

CourseCardView UnifiedCourseCard::viewData(const CourseData &course, const UserModel &profile, bool isCompleted)
{
    CourseCardView card;
    card.courseId = course.id;
    card.title = course.title;
    card.description = course.description;
    card.imageSource = pictureUrl(_getImagePath(course.title));
    // The verdict is left out here and applied at the end through finished(), so a card built with
    // isCompleted true equals one converted later.
    card.state = stateFor(profile, course.id, false);
    card.progress = progressFor(profile, course.id);
    card.progressFraction = barFraction(card.progress);
    card.progressText = percentText(card.progress);
    card.buttonLabel = buttonLabel(card.state);
    return isCompleted ? finished(std::move(card)) : card;
}

CourseCardView UnifiedCourseCard::finished(CourseCardView card)
{
    card.state = State::Finished;
    // The label has to be renewed with the state; progress, bar and percent text stay as they came
    // in.
    card.buttonLabel = buttonLabel(card.state);
    return card;
}

}  // namespace velnora
