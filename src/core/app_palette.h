#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velnora {

// The app's named colours, the only place that holds their values. C++ reads
// the static accessors (AppPalette::brandRed()); QML reads the singleton's
// properties (AppPalette.brandRed) and derives translucent variants with
// AppPalette.alpha(). (Qt Quick has a type of its own named Palette, which
// would win over ours in QML.) Pure white, black and transparent, and the
// black or white shades of shadows, ripples and veils, are written where they
// are used.
class AppPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Brand and screen backgrounds.
    Q_PROPERTY(QColor brandRed READ brandRed CONSTANT)
    Q_PROPERTY(QColor brandGold READ brandGold CONSTANT)
    Q_PROPERTY(QColor pageGrey READ pageGrey CONSTANT)
    Q_PROPERTY(QColor inkBlack READ inkBlack CONSTANT)
    Q_PROPERTY(QColor backgroundGrey READ backgroundGrey CONSTANT)
    Q_PROPERTY(qreal accountVeil READ accountVeil CONSTANT)
    Q_PROPERTY(QColor accountBackdrop READ accountBackdrop CONSTANT)
    Q_PROPERTY(QColor playerBlack READ playerBlack CONSTANT)
    Q_PROPERTY(QColor panelCharcoal READ panelCharcoal CONSTANT)
    Q_PROPERTY(QColor raisedCharcoal READ raisedCharcoal CONSTANT)
    Q_PROPERTY(QColor mutedGrey READ mutedGrey CONSTANT)
    // Greys and accents of single screens.
    Q_PROPERTY(QColor textGrey READ textGrey CONSTANT)
    Q_PROPERTY(QColor hintGrey READ hintGrey CONSTANT)
    Q_PROPERTY(QColor outlineGrey READ outlineGrey CONSTANT)
    Q_PROPERTY(QColor darkGrey READ darkGrey CONSTANT)
    Q_PROPERTY(QColor captionGrey READ captionGrey CONSTANT)
    Q_PROPERTY(QColor lightGrey READ lightGrey CONSTANT)
    Q_PROPERTY(QColor veryLightGrey READ veryLightGrey CONSTANT)
    Q_PROPERTY(QColor frostGrey READ frostGrey CONSTANT)
    Q_PROPERTY(QColor darkCharcoal READ darkCharcoal CONSTANT)
    Q_PROPERTY(QColor darkGold READ darkGold CONSTANT)
    Q_PROPERTY(QColor successGreen READ successGreen CONSTANT)
    Q_PROPERTY(QColor softBlack READ softBlack CONSTANT)
    Q_PROPERTY(QColor subtitleShade READ subtitleShade CONSTANT)
    Q_PROPERTY(QColor seekTrackWhite READ seekTrackWhite CONSTANT)
    Q_PROPERTY(QColor noticeGrey READ noticeGrey CONSTANT)
    Q_PROPERTY(QColor noticeLilac READ noticeLilac CONSTANT)

public:
    explicit AppPalette(QObject *parent = nullptr);

    // Buttons, accents, progress, the play button.
    static QColor brandRed() { return QColor::fromRgba(0xFFA90432); }
    // Badges, check marks, the countdown notice's ring and action.
    static QColor brandGold() { return QColor::fromRgba(0xFFFDB912); }
    // The home screen's background.
    static QColor pageGrey() { return QColor::fromRgba(0xFFF2F2F2); }
    // The student's name on the home screen.
    static QColor inkBlack() { return QColor::fromRgba(0xFF1A1A1A); }
    // The sign-in and registration screens' background.
    static QColor backgroundGrey() { return QColor::fromRgba(0xFFF3F4F6); }
    // The opacity of the white veil over those screens' background and
    // glows, and their background as it shows through the veil.
    static constexpr qreal accountVeil() { return 0.1; }
    static QColor accountBackdrop() { return veiledColour(backgroundGrey(), accountVeil()); }
    // The course player's background.
    static QColor playerBlack() { return QColor::fromRgba(0xFF121212); }
    // The course panel and the lesson rows.
    static QColor panelCharcoal() { return QColor::fromRgba(0xFF1C1D1F); }
    // The current lesson row, the badge card's gradient.
    static QColor raisedCharcoal() { return QColor::fromRgba(0xFF2A2B2D); }
    // Secondary text of the course player.
    static QColor mutedGrey() { return QColor::fromRgba(0xFFB3B3B3); }

    // Subtitles and link lines of the account screens, lesson durations.
    static QColor textGrey() { return QColor::fromRgba(0xFF757575); }
    // Hints of empty text fields.
    static QColor hintGrey() { return QColor::fromRgba(0xFFBDBDBD); }
    // The outline of the registration screen's text fields.
    static QColor outlineGrey() { return QColor::fromRgba(0xFFEEEEEE); }
    // The line above the student's name.
    static QColor darkGrey() { return QColor::fromRgba(0xFF424242); }
    // A course card's description.
    static QColor captionGrey() { return QColor::fromRgba(0xFF9E9E9E); }
    // A course card's missing-picture icon.
    static QColor lightGrey() { return QColor::fromRgba(0xFFE0E0E0); }
    // Behind a course card's picture, the track of its progress bar.
    static QColor veryLightGrey() { return QColor::fromRgba(0xFFF5F5F5); }
    // The frosted home bar (drawn at 80 %).
    static QColor frostGrey() { return QColor::fromRgba(0xFFD6D6D6); }
    // Badge tiles and the countdown notice's bar.
    static QColor darkCharcoal() { return QColor::fromRgba(0xFF333333); }
    // The "ROZET" pill of a badge tile (drawn at 40 %).
    static QColor darkGold() { return QColor::fromRgba(0xFF8B6B00); }
    // The accent of the finished courses' section.
    static QColor successGreen() { return QColor::fromRgba(0xFF4CAF50); }
    // Black at 87 %: a finished course's button, the catalogue's accent, the
    // player's bottom bar shade.
    static QColor softBlack() { return QColor::fromRgba(0xDD000000); }
    // Behind a subtitle line.
    static QColor subtitleShade() { return QColor::fromRgba(0xAA000000); }
    // The seek bar's track.
    static QColor seekTrackWhite() { return QColor::fromRgba(0x3DFFFFFF); }
    // A plain notice bar and its action.
    static QColor noticeGrey() { return QColor::fromRgba(0xFF323232); }
    static QColor noticeLilac() { return QColor::fromRgba(0xFFD0BCFF); }

    // `colour` with its alpha set to `opacity` (0..1).
    Q_INVOKABLE QColor alpha(const QColor &colour, qreal opacity) const;
    // `colour` as it shows under a white veil of opacity `veil`, for drawing
    // in place of the veil: its red, green and blue moved towards white by
    // `veil` (to whole 8-bit steps), its alpha kept. Drawn over a background
    // that is itself veiled, it gives what the colour, then the veil, give
    // over the bare background.
    Q_INVOKABLE QColor veiled(const QColor &colour, qreal veil) const { return veiledColour(colour, veil); }
    static QColor veiledColour(const QColor &colour, qreal veil);
};

}  // namespace velnora
