#pragma once

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace velnora {

class CoursePlayerPageState;

// The course player's keyboard: what each key does on the page, and the
// lesson the keyboard has selected in the course panel.
//
//   Space           play or pause (as the play/pause button)
//   Left / Right    10 s back / forward (as the two skip buttons)
//   Escape, Alt+Left  close the page (as the back control)
//   Up / Down       move the selection in the lesson list
//   Return / Enter  open the selected lesson
//   F11             full screen for the window, and back
//
// Every key also shows the overlay controls and restarts their hide timer,
// as a tap does. Nothing happens while an item that takes text has the
// window's focus, or while the page is not shown. The page keys act only
// while the lesson list is shown; Escape, Alt+Left and F11 act always.
//
// The selection follows the current lesson: whenever another lesson opens,
// it moves there and is no longer drawn (selectionShown), until Up or Down
// moves it again.
class PlayerKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The keys come with CoursePlayerPageState")
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionShown READ selectionShown NOTIFY selectionChanged)

public:
    explicit PlayerKeys(CoursePlayerPageState &page);

    int selectedIndex() const { return m_selected; }
    bool selectionShown() const { return m_selectionShown; }

    // Acts on one key press (a Qt::Key and Qt::KeyboardModifiers); true
    // when the key was used. Held keys repeat only the seeks and the
    // selection moves; the other keys ignore repeats but still take them.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat = false);

    // The page is going: a window the keys made full screen gets its
    // previous visibility back.
    void release();

signals:
    void selectionChanged();
    // Escape or Alt+Left: the page should close the way its back control
    // closes it.
    void closeRequested();

private:
    bool textHasFocus() const;
    void moveSelection(int step);
    void openSelected();
    void toggleFullScreen();
    void followCurrent();
    void clampSelection();

    CoursePlayerPageState &m_page;
    int m_selected = 0;
    bool m_selectionShown = false;
    bool m_madeFullScreen = false;
    QWindow::Visibility m_restoreTo = QWindow::Windowed;
};

}  // namespace velnora
