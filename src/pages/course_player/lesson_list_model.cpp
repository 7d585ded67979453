/*
 * Keeps a flat list of lessons and answers role queries from three pieces of state: the lessons,
 * the current row and the set of finished ids. The completion mark and the spoken text are worked
 * out at each read, so nothing derived is stored; instead, each setter has to announce the roles
 * its change affects. The setters compare old state with new and report only rows that differ,
 * through rowsChanged(), which ignores row numbers outside the list. The current row and the
 * finished ids may therefore be set before or after the lessons.
 */
#include "pages/course_player/lesson_list_model.h"

namespace velnora {

LessonListModel::LessonListModel(QObject *parent) : QAbstractListModel(parent) {}

int LessonListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lessons.size());
}

QVariant LessonListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VideoModel &lesson = m_lessons.at(index.row());
    switch (role) {
    case LessonIdRole:
        return lesson.id;
    case Qt::DisplayRole:
    case TitleRole:
        return lesson.title;
    case VideoUrlRole:
        return lesson.videoUrl;
    case DurationRole:
        return lesson.duration;
    case CurrentRole:
        return index.row() == m_current;
    case CompletedRole:
        return isCompleted(index.row());
    case SpokenRole:
        return spokenText(lesson, isCompleted(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> LessonListModel::roleNames() const
{
    return {
        {LessonIdRole, "lessonId"}, {TitleRole, "title"},     {VideoUrlRole, "videoUrl"},
        {DurationRole, "duration"}, {CurrentRole, "current"}, {CompletedRole, "completed"},
        {SpokenRole, "spoken"},
    };
}

QString LessonListModel::spokenText(const VideoModel &lesson, bool completed)
{
    QStringList parts{lesson.title};
    if (!lesson.duration.isEmpty())
        parts << lesson.duration;
    if (completed)
        parts << QStringLiteral("tamamlandı");
    return parts.join(QStringLiteral(", "));
}

bool LessonListModel::isCompleted(int row) const
{
    return row >= 0 && row < m_lessons.size() && m_completed.contains(m_lessons.at(row).id);
}

void LessonListModel::setLessons(const QList<VideoModel> &lessons)
{
    // Rows are matched by position, not by id. Going from 5 lessons to 3 removes rows 3 and 4,
    // then compares rows 0 to 2; going from 3 to 5 compares rows 0 to 2, then inserts rows 3 and
    // 4.
    const int oldCount = int(m_lessons.size());
    const int newCount = int(lessons.size());
    const int common = qMin(oldCount, newCount);

    if (newCount < oldCount) {
        beginRemoveRows({}, newCount, oldCount - 1);
        m_lessons.resize(newCount);
        endRemoveRows();
    }
    for (int row = 0; row < common; ++row) {
        if (m_lessons.at(row) == lessons.at(row))
            continue;
        m_lessons[row] = lessons.at(row);
        // CurrentRole is left out because it depends on the row number alone. The completion roles
        // are listed because the new lesson may have another id.
        rowsChanged(row, {LessonIdRole, Qt::DisplayRole, TitleRole, VideoUrlRole, DurationRole, CompletedRole,
                              SpokenRole});
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        m_lessons.append(lessons.mid(oldCount));
        endInsertRows();
    }
    if (newCount != oldCount)
        emit countChanged();
}

void LessonListModel::setCurrentIndex(int index)
{
    if (index == m_current)
        return;
    // m_current must hold the new row before the signals go out, since a view may call data() in
    // response.
    const int previous = std::exchange(m_current, index);
    rowsChanged(previous, {CurrentRole});
    rowsChanged(m_current, {CurrentRole});
}

void LessonListModel::setCompletedIds(const QSet<QString> &ids)
{
    if (ids == m_completed)
        return;
    const QSet<QString> previous = std::exchange(m_completed, ids);
    for (int row = 0; row < m_lessons.size(); ++row) {
        const QString &id = m_lessons.at(row).id;
        // Ids that match no row cause no signal.
        if (previous.contains(id) != m_completed.contains(id))
            rowsChanged(row, {CompletedRole, SpokenRole});
    }
}

void LessonListModel::rowsChanged(int row, const QList<int> &roles)
{
    if (row < 0 || row >= m_lessons.size())
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

}  // namespace velnora
