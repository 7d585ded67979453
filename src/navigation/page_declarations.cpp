/*
 * Holds the table of pages and finds entries in it by name. The table is built on the first call
 * and is constant from then on, so pointers and references into it stay valid until the program
 * ends.
 */
#include "navigation/page_declarations.h"

#include "navigation/router.h"

#include <algorithm>

namespace velnora {

const QList<PageDeclaration> &pageDeclarations()
{
    using Opening = PageDeclaration::Opening;
    static const QList<PageDeclaration> table{
        {Router::loginLocation, Opening::Route, QStringLiteral("pages/auth/LoginPage.qml"), {}},
        {Router::registerLocation, Opening::Route, QStringLiteral("pages/auth/RegisterPage.qml"), {}},
        {Router::homeLocation, Opening::Route, QStringLiteral("pages/home/HomePage.qml"), {}},
        // Opened by a course card or a badge tile, over the home screen.
        {QStringLiteral("coursePlayer"),
         Opening::OverCurrent,
         QStringLiteral("pages/course_player/CoursePlayerPage.qml"),
         {QStringLiteral("courseId"), QStringLiteral("courseTitle")}},
    };
    return table;
}

// The match is exact and case-sensitive, and the first entry wins if two share a name.
const PageDeclaration *pageDeclaration(const QString &name)
{
    const QList<PageDeclaration> &pages = pageDeclarations();
    const auto it =
        std::find_if(pages.cbegin(), pages.cend(), [&name](const PageDeclaration &page) { return page.name == name; });
    // Points into the static table, so the caller must not delete it.
    return it == pages.cend() ? nullptr : &*it;
}

}  // namespace velnora
