/*
 * Turns Tab presses into moves round a ring of sections. handleKey reads the direction, takes
 * current row counts from the home state's models, lets step work out the next stop, stores it and
 * then emits focusRequested. The position is held only as section and row numbers, so setCurrent
 * has to be told when focus lands elsewhere, or the next Tab starts from the old place.
 */
#include "pages/home/home_keys.h"

#include "pages/home/home_page_state.h"

#include <algorithm>

namespace velnora {

HomeKeys::HomeKeys(QObject *parent) : QObject(parent) {}

HomeKeys::Stop HomeKeys::step(const Counts &counts, Stop from, bool forward)
{
    const auto rows = [&](int section) { return section == SignOut ? 1 : std::max(0, counts[section]); };
    int section = from.section;
    int row = from.row;
    if (section < 0 || section >= kSections) {
        // From nothing: the first control, or (backwards) past the last one.
        section = forward ? -1 : kSections;
        row = 0;
    } else {
        // Row 9 of a list now holding 4 becomes 4: backwards then gives row 3, forwards leaves the
        // section.
        row = std::clamp(row, -1, rows(section));
        if (forward && row + 1 < rows(section))
            return {Section(section), row + 1};
        if (!forward && row - 1 >= 0)
            return {Section(section), std::min(row, rows(section)) - 1};
    }
    // On to the next (or previous) section that has rows, round the end.
    for (int i = 0; i < kSections + 1; ++i) {
        // The start values -1 and kSections make the first pass land on 0 or, backwards, on (5 - 1
        // + 5) % 5 = 4.
        section = forward ? (section + 1) % kSections : (section - 1 + kSections) % kSections;
        if (rows(section) > 0)
            return {Section(section), forward ? 0 : rows(section) - 1};
    }
    return {SignOut, 0};
}

double HomeKeys::scrollToShow(double pos, double viewSize, double start, double span, double contentSize,
                              double contentStart)
{
    double target = pos;
    if (span >= viewSize || start < pos)
        target = start;
    else if (start + span > pos + viewSize)
        target = start + span - viewSize;
    // Within the content, as the view itself keeps it.
    const double last = std::max(contentStart, contentStart + contentSize - viewSize);
    // Content shorter than the view makes last equal contentStart, so clamp's bounds never cross.
    return std::clamp(target, contentStart, last);
}

int HomeKeys::tabDirection(int key, int modifiers)
{
    if (Qt::KeyboardModifiers(modifiers) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)))
        return -1;
    return key == Qt::Key_Tab ? 1 : 0;
}

void HomeKeys::setHome(HomePageState *home)
{
    if (m_home == home)
        return;
    m_home = home;
    emit homeChanged();
}

HomeKeys::Counts HomeKeys::counts() const
{
    if (!m_home)
        return {1, 0, 0, 0, 0};
    return {1, m_home->badgeModel()->count(), m_home->inProgressModel()->count(),
            m_home->completedModel()->count(), m_home->catalogueModel()->count()};
}

bool HomeKeys::handleKey(int key, int modifiers)
{
    const int direction = tabDirection(key, modifiers);
    if (direction == 0)
        return false;
    const Stop next = step(counts(), m_current, direction > 0);
    // Stored before the signal, so a control answering with setCurrent for the same stop causes no
    // second currentChanged.
    setCurrent(next.section, next.row);
    emit focusRequested(next.section, next.row);
    return true;
}

void HomeKeys::setCurrent(int section, int row)
{
    // The row is stored unchecked, since step clamps it against the counts at the next key.
    const Stop stop = section >= 0 && section < kSections ? Stop{Section(section), row} : Stop{};
    if (stop == m_current)
        return;
    m_current = stop;
    emit currentChanged();
}

}  // namespace velnora
