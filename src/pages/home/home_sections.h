#pragma once

#include "models/course_data_model.h"
#include "models/user_model.h"

#include <QList>

namespace velnora {

// The home screen's course lists, derived from the profile and the catalogue
// at every drawing. Both keep the catalogue's order; a course that is not
// started is in neither, whatever its progress.
struct HomeSections {
    QList<CourseData> completed;   // started, progress >= 100
    QList<CourseData> inProgress;  // started, progress < 100

    static HomeSections derive(const UserModel &profile, const QList<CourseData> &catalogue);

    // The same split as positions in the catalogue.
    struct Rows {
        QList<int> completed;
        QList<int> inProgress;
    };
    static Rows rows(const UserModel &profile, const QList<CourseData> &catalogue);
};

// The catalogue grid's layout for an available width: at most 250 per tile,
// 16 between columns and rows, width : height = 0.72.
struct CatalogueGridLayout {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;

    static CatalogueGridLayout forWidth(double availableWidth);
};

}  // namespace velnora
