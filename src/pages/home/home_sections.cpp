#include "pages/home/home_sections.h"

#include <algorithm>
#include <cmath>

namespace velnora {

HomeSections HomeSections::derive(const UserModel &profile, const QList<CourseData> &catalogue)
{
    HomeSections s;
    for (const CourseData &course : catalogue) {
        if (!profile.isStarted.value(course.id, false))
            continue;
        const double progress = profile.courseProgress.value(course.id, 0.0);
        (progress >= 100 ? s.completed : s.inProgress) << course;
    }
    return s;
}

CatalogueGridLayout CatalogueGridLayout::forWidth(double availableWidth)
{
    constexpr double maxTile = 250, spacing = 16, ratio = 0.72;
    CatalogueGridLayout g;
    const double width = std::max(0.0, availableWidth);
    g.columns = std::max(1, int(std::ceil(width / (maxTile + spacing))));
    g.tileWidth = std::max(0.0, (width - spacing * (g.columns - 1)) / g.columns);
    g.tileHeight = g.tileWidth / ratio;
    return g;
}

}  // namespace velnora
