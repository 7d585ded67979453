#pragma once

#include "pages/home/course_card_view.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// One list of the home screen (the catalogue grid, a strip, the badge shelf)
// as a model with stable rows, one per course, keyed by course id. A new list
// is merged in: rows of courses that left are removed, rows of courses that
// came are inserted, rows whose course moved are moved, and only the rows
// whose card changed report dataChanged. The views built on it keep every
// other delegate as it is.
class CourseCardListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's lists come from HomePageState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // "view": the CourseCardView of the row.
    enum Role { ViewRole = Qt::UserRole + 1 };

    explicit CourseCardListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_cards.size()); }
    const QList<CourseCardView> &cards() const { return m_cards; }

    // Makes the model hold `cards`, in their order, announcing only what
    // differs. True when anything did.
    bool setCards(const QList<CourseCardView> &cards);
    // Replaces the card of one row (of the same course), announcing it when
    // it differs. True when it did.
    bool setCard(int row, const CourseCardView &card);

signals:
    void countChanged();

private:
    void removeGone(const QList<CourseCardView> &cards);
    void insertAndMove(const QList<CourseCardView> &cards);
    void announceChanged(const QList<CourseCardView> &cards);

    QList<CourseCardView> m_cards;
};

}  // namespace velnora
