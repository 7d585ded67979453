/*
 * Splits a catalogue's started courses into finished and in-progress ones and sizes the catalogue
 * grid. The split is decided once, as row numbers in catalogue order; derive() copies the courses
 * at those rows, so both forms agree.
 */
#include "pages/home/home_sections.h"

#include "models/course_progress.h"

#include <algorithm>
#include <cmath>

namespace velnora {

HomeSections::Rows HomeSections::rows(const UserModel &profile, const QList<CourseData> &catalogue)
{
    Rows r;
    for (int row = 0; row < catalogue.size(); ++row) {
        const QString &id = catalogue.at(row).id;
        if (!profile.isStarted.value(id, false))
            continue;
        (hasFinished(profile, id) ? r.completed : r.inProgress) << row;
    }
    return r;
}

HomeSections HomeSections::derive(const UserModel &profile, const QList<CourseData> &catalogue)
{
    const Rows r = rows(profile, catalogue);
    HomeSections s;
    for (int row : r.completed)
        s.completed << catalogue.at(row);
    for (int row : r.inProgress)
        s.inProgress << catalogue.at(row);
    return s;
}

CatalogueGridLayout CatalogueGridLayout::forWidth(double availableWidth)
{
    constexpr double maxTile = 250, spacing = 16, ratio = 0.72;
    CatalogueGridLayout g;
    const double width = std::max(0.0, availableWidth);
    // Width 800 gives 800 / 266, just over 3, so 4 columns of (800 - 48) / 4 = 188. Width 0 still
    // gives one column, keeping the divisor below nonzero.
    g.columns = std::max(1, int(std::ceil(width / (maxTile + spacing))));
    g.tileWidth = std::max(0.0, (width - spacing * (g.columns - 1)) / g.columns);
    g.tileHeight = g.tileWidth / ratio;
    return g;
}

}  // namespace velnora
