#pragma once

#include "pages/home/course_card_view.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// What screen readers say for the home screen's course cards and badges,
// made from the card a list row holds; QML binds the controls' accessible
// names to these.
//
//   new card         "<title>, başlanmadı"
//   card under way   "<title>, devam ediyor, yüzde <integer progress>"
//   finished card    "<title>, tamamlandı"
//   badge            "<title>, tamamlandı"
//
// A card says the state it shows (the catalogue's card of a finished course
// is under way at 100, as its progress row shows).
class CourseCardNames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CourseCardNames(QObject *parent = nullptr) : QObject(parent) {}

    static QString forCard(const CourseCardView &card);
    static QString forBadge(const QString &title);

    Q_INVOKABLE QString cardName(const velnora::CourseCardView &card) const { return forCard(card); }
    Q_INVOKABLE QString badgeName(const QString &title) const { return forBadge(title); }
};

}  // namespace velnora
