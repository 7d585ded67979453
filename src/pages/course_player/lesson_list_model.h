#pragma once

#include "models/video_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The rows of the course player's lesson list: one per lesson, in the
// course's order, with what each row shows derived from the lesson, the
// current index and the profile's finished lessons of this course.
//
// Updates touch only the rows that change (a new mark, the current row
// moving), so the list keeps its scroll position and its rows.
class LessonListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lesson lists come from CoursePlayerPageState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        LessonIdRole = Qt::UserRole + 1,
        TitleRole,
        VideoUrlRole,
        DurationRole,
        CurrentRole,    // the row's lesson is the current one
        CompletedRole,  // the profile lists the row's lesson as finished
        SpokenRole,     // what a screen reader says for the row: spokenText()
    };
    Q_ENUM(Role)

    explicit LessonListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VideoModel> &lessons() const { return m_lessons; }
    void setLessons(const QList<VideoModel> &lessons);
    void setCurrentIndex(int index);
    // The ids of the finished lessons of this course; empty while the
    // profile is unavailable.
    void setCompletedIds(const QSet<QString> &ids);

    bool isCompleted(int row) const;
    // The row as a screen reader says it: "title, duration", followed by
    // ", tamamlandı" for a finished lesson.
    static QString spokenText(const VideoModel &lesson, bool completed);

signals:
    void countChanged();

private:
    void rowsChanged(int row, const QList<int> &roles);

    QList<VideoModel> m_lessons;
    QSet<QString> m_completed;
    int m_current = 0;
};

}  // namespace velnora
