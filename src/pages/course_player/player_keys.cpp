/*
 * Turns key presses into page actions in stages: handleKey() turns away presses that belong
 * elsewhere, brings up the controls, then tries the one modifier combination, the keys that work
 * with any content, and last those that need the lesson list. Its result tells the caller whether
 * the key was used. Beside that it keeps a selected row, which page signals tie to the current
 * lesson, and remembers whether it made the window full screen, so that release() undoes only its
 * own change.
 */
#include "pages/course_player/player_keys.h"

#include "pages/course_player/course_player_page_state.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace velnora {

PlayerKeys::PlayerKeys(CoursePlayerPageState &page) : m_page(page)
{
    connect(&page, &CoursePlayerPageState::currentIndexChanged, this, &PlayerKeys::followCurrent);
    connect(&page, &CoursePlayerPageState::contentChanged, this, &PlayerKeys::clampSelection);
}

bool PlayerKeys::handleKey(int key, int modifiers, bool autoRepeat)
{
    if (!m_page.isShown() || textHasFocus())
        return false;
    // Qt marks keypad keys with KeypadModifier; without removing it, keypad Enter would fail the
    // NoModifier test below.
    const Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const bool lessons = m_page.content() == CoursePlayerPageState::Lessons;

    // Any key brings the controls up, as a tap does.
    if (lessons)
        m_page.showControls();

    if (mods == Qt::AltModifier && key == Qt::Key_Left) {
        if (!autoRepeat)
            emit closeRequested();
        return true;
    }
    // Combinations such as Shift+Space are left for others to handle, although the controls have
    // already been shown by then.
    if (mods != Qt::NoModifier)
        return false;

    switch (key) {
    case Qt::Key_Escape:
        if (!autoRepeat)
            emit closeRequested();
        return true;
    case Qt::Key_F11:
        if (!autoRepeat)
            toggleFullScreen();
        return true;
    default:
        break;
    }
    if (!lessons)
        return false;

    switch (key) {
    case Qt::Key_Space:
        if (!autoRepeat)
            m_page.playOrPause();
        return true;
    case Qt::Key_Left:
        m_page.replay10();
        return true;
    case Qt::Key_Right:
        m_page.forward10();
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Down:
        moveSelection(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!autoRepeat)
            openSelected();
        return true;
    default:
        return false;
    }
}

bool PlayerKeys::textHasFocus() const
{
    const QQuickWindow *window = m_page.window();
    const QQuickItem *focus = window ? window->activeFocusItem() : nullptr;
    // Text editing items set this flag, so Space and the arrows stay with them. Without a window
    // nothing counts as focused.
    return focus && focus->flags().testFlag(QQuickItem::ItemAcceptsInputMethod);
}

void PlayerKeys::moveSelection(int step)
{
    const int count = m_page.lessonCount();
    if (count == 0)
        return;
    // The selection is drawn in the lesson list, so that tab comes up.
    m_page.setTabIndex(0);
    const int selected = qBound(0, m_selected + step, count - 1);
    // At the last row, Down gives the same row again; it still has to go on if the selection is
    // hidden, because it must now be drawn.
    if (selected == m_selected && m_selectionShown)
        return;
    m_selected = selected;
    m_selectionShown = true;
    emit selectionChanged();
}

void PlayerKeys::openSelected()
{
    const QList<VideoModel> &lessons = m_page.lessons()->lessons();
    if (m_selected < 0 || m_selected >= lessons.size())
        return;
    // The row is fixed before selectionChanged goes out, so the url and the index passed on belong
    // together even if a listener moves m_selected.
    const int index = m_selected;
    if (m_selectionShown) {
        m_selectionShown = false;
        emit selectionChanged();
    }
    m_page._playVideo(lessons.at(index).videoUrl, index);
}

void PlayerKeys::toggleFullScreen()
{
    QQuickWindow *window = m_page.window();
    if (!window)
        return;
    if (window->visibility() == QWindow::FullScreen) {
        // Full screen that something else started is left here too; m_restoreTo then still holds
        // its last value, Windowed at first.
        m_madeFullScreen = false;
        window->setVisibility(m_restoreTo);
        return;
    }
    const QWindow::Visibility now = window->visibility();
    m_restoreTo = now == QWindow::Maximized ? QWindow::Maximized : QWindow::Windowed;
    m_madeFullScreen = true;
    window->setVisibility(QWindow::FullScreen);
}

void PlayerKeys::release()
{
    QQuickWindow *window = m_page.window();
    // A window that has already left full screen by another way keeps the visibility it has now.
    if (m_madeFullScreen && window && window->visibility() == QWindow::FullScreen)
        window->setVisibility(m_restoreTo);
    m_madeFullScreen = false;
}

void PlayerKeys::followCurrent()
{
    const int current = m_page.currentIndex();
    if (current == m_selected && !m_selectionShown)
        return;
    m_selected = current;
    m_selectionShown = false;
    emit selectionChanged();
}

void PlayerKeys::clampSelection()
{
    const int count = m_page.lessonCount();
    // qBound needs a lower bound no greater than the upper one, and an empty list would give -1 as
    // the upper. With row 7 selected and 5 lessons left, the selection lands on row 4.
    const int selected = count == 0 ? 0 : qBound(0, m_selected, count - 1);
    if (selected == m_selected)
        return;
    m_selected = selected;
    emit selectionChanged();
}

}  // namespace velnora
