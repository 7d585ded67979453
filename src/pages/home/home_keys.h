#pragma once

#include "pages/home/home_page_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace velnora {

// The home screen's keyboard: the order in which Tab and Shift+Tab visit the
// screen's controls, kept over the rows of the lists rather than over the
// items that exist (the catalogue grid and the strips make only the cards
// near the view), and where the page scrolls to show the control reached.
//
// The order is reading order, round and round: the bar's sign-out button,
// then the badges, the courses under way, the finished courses and the
// catalogue, each list from its first row to its last (the catalogue's rows
// run left to right, then down). Lists without rows are passed over.
//
//   Tab                next control (from none: sign-out)
//   Shift+Tab          previous control (from none: the catalogue's last card)
//   Return, Enter, Space  press the focused control (the controls take these)
class HomeKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The lists whose rows are visited.
    Q_PROPERTY(velnora::HomePageState *home READ home WRITE setHome NOTIFY homeChanged)
    // The control that last took the focus: its section, and its row there.
    Q_PROPERTY(int section READ section NOTIFY currentChanged)
    Q_PROPERTY(int row READ row NOTIFY currentChanged)

public:
    enum Section { NoSection = -1, SignOut, Badges, InProgress, Completed, Catalogue };
    Q_ENUM(Section)
    static constexpr int kSections = 5;

    struct Stop {
        Section section = NoSection;
        int row = -1;
        friend bool operator==(const Stop &, const Stop &) = default;
    };
    // Rows per section, in the order above.
    using Counts = std::array<int, kSections>;

    explicit HomeKeys(QObject *parent = nullptr);

    // The control after (forward) or before `from`. From NoSection the first
    // (or last) control. A row that its list no longer has counts as just
    // past the list's end. The sign-out button is always there, so there is
    // always a control to go to.
    static Stop step(const Counts &counts, Stop from, bool forward);
    // Where a view that shows [pos, pos + viewSize] of content that runs
    // from contentStart for contentSize scrolls to show [start, start +
    // span] whole: as little as it must; a span larger than the view shows
    // its start. Works for either direction.
    static double scrollToShow(double pos, double viewSize, double start, double span, double contentSize,
                               double contentStart = 0);
    // +1 for Tab, -1 for Shift+Tab (Backtab), 0 for any other key or with
    // Ctrl or Alt held.
    static int tabDirection(int key, int modifiers);

    HomePageState *home() const { return m_home; }
    void setHome(HomePageState *home);
    int section() const { return m_current.section; }
    int row() const { return m_current.row; }
    Counts counts() const;

    // Acts on one key press that the page's controls left; true when used.
    // Tab and Shift+Tab move to the next or previous control: focusRequested
    // says which, and the page gives it the focus.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A control took the focus (by key or otherwise): the order goes on
    // from there.
    Q_INVOKABLE void setCurrent(int section, int row);
    Q_INVOKABLE double scrollTarget(double pos, double viewSize, double start, double span, double contentSize,
                                    double contentStart = 0) const
    {
        return scrollToShow(pos, viewSize, start, span, contentSize, contentStart);
    }

signals:
    void homeChanged();
    void currentChanged();
    // The control at `row` of `section` is to take the focus; the page
    // scrolls it into view (making it first if its view has not) and
    // focuses it.
    void focusRequested(int section, int row);

private:
    QPointer<HomePageState> m_home;
    Stop m_current;
};

}  // namespace velnora
