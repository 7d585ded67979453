#include "pages/home/course_card_list_model.h"

#include <QSet>

namespace velnora {

CourseCardListModel::CourseCardListModel(QObject *parent) : QAbstractListModel(parent) {}

int CourseCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant CourseCardListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CourseCardView &card = m_cards.at(index.row());
    switch (role) {
    case ViewRole: return QVariant::fromValue(card);
    case Qt::DisplayRole: return card.courseId;
    default: return {};
    }
}

QHash<int, QByteArray> CourseCardListModel::roleNames() const
{
    return {{ViewRole, "view"}};
}

bool CourseCardListModel::setCards(const QList<CourseCardView> &cards)
{
    if (cards == m_cards)
        return false;
    const int countBefore = count();
    // Course ids are document ids and so unique; a list that repeats one
    // cannot be keyed and is taken over whole.
    QSet<QString> ids;
    ids.reserve(cards.size());
    for (const CourseCardView &card : cards)
        ids.insert(card.courseId);
    if (ids.size() != cards.size()) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
    } else {
        removeGone(cards);
        insertAndMove(cards);
        announceChanged(cards);
    }
    if (count() != countBefore)
        emit countChanged();
    return true;
}

bool CourseCardListModel::setCard(int row, const CourseCardView &card)
{
    if (row < 0 || row >= count() || m_cards.at(row) == card)
        return false;
    m_cards[row] = card;
    emit dataChanged(index(row), index(row), {ViewRole});
    return true;
}

// Removes the rows of courses that `cards` no longer holds, a run of
// neighbouring rows at a time, from the end so that rows keep their numbers.
void CourseCardListModel::removeGone(const QList<CourseCardView> &cards)
{
    QSet<QString> kept;
    kept.reserve(cards.size());
    for (const CourseCardView &card : cards)
        kept.insert(card.courseId);
    int row = count() - 1;
    while (row >= 0) {
        if (kept.contains(m_cards.at(row).courseId)) {
            --row;
            continue;
        }
        const int last = row;
        while (row > 0 && !kept.contains(m_cards.at(row - 1).courseId))
            --row;
        beginRemoveRows({}, row, last);
        m_cards.remove(row, last - row + 1);
        endRemoveRows();
        --row;
    }
}

// Brings the rows into the order of `cards`: new courses are inserted (a run
// at a time), courses found further down are moved up. The rows' contents
// stay as they were; announceChanged() reports the ones that differ.
void CourseCardListModel::insertAndMove(const QList<CourseCardView> &cards)
{
    QSet<QString> present;
    present.reserve(m_cards.size());
    for (const CourseCardView &card : std::as_const(m_cards))
        present.insert(card.courseId);
    int row = 0;
    while (row < cards.size()) {
        const QString &id = cards.at(row).courseId;
        if (row < m_cards.size() && m_cards.at(row).courseId == id) {
            ++row;
            continue;
        }
        if (!present.contains(id)) {
            int end = row + 1;
            while (end < cards.size() && !present.contains(cards.at(end).courseId))
                ++end;
            beginInsertRows({}, row, end - 1);
            m_cards.insert(row, end - row, CourseCardView{});
            for (int i = row; i < end; ++i)
                m_cards[i] = cards.at(i);
            endInsertRows();
            row = end;
            continue;
        }
        int from = row + 1;
        while (m_cards.at(from).courseId != id)
            ++from;
        beginMoveRows({}, from, from, {}, row);
        m_cards.move(from, row);
        endMoveRows();
        ++row;
    }
}

// Reports dataChanged for the rows whose card differs, a run at a time.
void CourseCardListModel::announceChanged(const QList<CourseCardView> &cards)
{
    int row = 0;
    while (row < cards.size()) {
        if (m_cards.at(row) == cards.at(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < cards.size() && !(m_cards.at(row) == cards.at(row))) {
            m_cards[row] = cards.at(row);
            ++row;
        }
        emit dataChanged(index(first), index(row - 1), {ViewRole});
    }
}

}  // namespace velnora
