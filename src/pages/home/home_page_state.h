#pragma once

#include "pages/home/course_card_view.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class AppProviders;

// What the home screen draws, derived from the signed-in user's profile and
// the catalogue each time either provider changes. The page creates one and
// binds to it; nothing here outlives the current derivation.
//
// The content shown is decided from the top:
//   profile carries a failure         -> ProfileFailed ("Hata: " + its text)
//   profile has no value yet          -> Loading (also while it restarts)
//   profile is none                   -> NoProfile
//   catalogue carries a failure       -> CatalogueFailed
//   catalogue has no value yet        -> CatalogueLoading
//   otherwise                         -> Courses
// A provider that restarts (loading again, still carrying its old value)
// counts as having no value; a failure is shown even over an earlier value.
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString greetingName READ greetingName NOTIFY contentChanged)
    // One per completed course, carrying only its courseId and title.
    Q_PROPERTY(QList<velnora::CourseCardView> badges READ badges NOTIFY badgesChanged)
    // The cards (see UnifiedCourseCard::viewData) of the three places.
    Q_PROPERTY(QList<velnora::CourseCardView> inProgressCards READ inProgressCards NOTIFY inProgressCardsChanged)
    Q_PROPERTY(QList<velnora::CourseCardView> completedCards READ completedCards NOTIFY completedCardsChanged)
    Q_PROPERTY(QList<velnora::CourseCardView> catalogueCards READ catalogueCards NOTIFY catalogueCardsChanged)

public:
    enum Content { Loading, ProfileFailed, NoProfile, CatalogueLoading, CatalogueFailed, Courses };
    Q_ENUM(Content)

    // Watches the providers of the container made at start-up.
    explicit HomePageState(QObject *parent = nullptr);
    HomePageState(AppProviders *providers, QObject *parent);

    Content content() const { return m_content; }
    // "Hata: " followed by the profile failure's text form; empty otherwise.
    QString errorText() const { return m_errorText; }
    QString greetingName() const { return m_greetingName; }
    QList<CourseCardView> badges() const { return m_badges; }
    QList<CourseCardView> inProgressCards() const { return m_inProgress; }
    QList<CourseCardView> completedCards() const { return m_completed; }
    QList<CourseCardView> catalogueCards() const { return m_catalogue; }

    // Reads the account service and signs out without waiting. The outcome
    // is not shown; the router's guard leaves the screen after a sign-out.
    Q_INVOKABLE void signOut();
    // The catalogue grid for an available width: {columns, tileWidth,
    // tileHeight}.
    Q_INVOKABLE QVariantMap gridLayout(qreal availableWidth) const;

signals:
    void contentChanged();
    void badgesChanged();
    void inProgressCardsChanged();
    void completedCardsChanged();
    void catalogueCardsChanged();

private:
    void derive();

    QPointer<AppProviders> m_providers;
    Content m_content = Loading;
    QString m_errorText;
    QString m_greetingName;
    QList<CourseCardView> m_badges;
    QList<CourseCardView> m_inProgress;
    QList<CourseCardView> m_completed;
    QList<CourseCardView> m_catalogue;
};

}  // namespace velnora
