/*
 * Builds the Turkish text a screen reader speaks by appending a phrase for the card's state to its
 * title.
 */
#include "pages/home/course_card_names.h"

#include <cmath>

namespace velnora {

QString CourseCardNames::forCard(const CourseCardView &card)
{
    switch (card.state) {
    case CourseCardState::Finished:
        return card.title + QStringLiteral(", tamamlandı");
    case CourseCardState::UnderWay: {
        // The integer part, as the card's percentage shows it.
        const double whole = std::trunc(card.progress);
        // NaN and infinity have no defined conversion to an integer, so they read as 0; a progress
        // of 99.9 reads as 99.
        const qint64 percent = std::isfinite(whole) ? qint64(whole) : 0;
        return card.title + QStringLiteral(", devam ediyor, yüzde ") + QString::number(percent);
    }
    case CourseCardState::New:
        break;
    }
    return card.title + QStringLiteral(", başlanmadı");
}

QString CourseCardNames::forBadge(const QString &title)
{
    return title + QStringLiteral(", tamamlandı");
}

}  // namespace velnora
