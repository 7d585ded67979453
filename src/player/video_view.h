#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velnora {

class MediaPlayer;
class RepaintRelay;
class ScreenAwake;
struct VideoPlacement;
struct VideoViewLink;

// Shows the video of a MediaPlayer: `VideoView { player: thePlayer }`.
//
// The picture is scaled to fit the item with its aspect ratio kept, centred,
// with black around it (bilinear scaling, done by mpv). The window repaints
// only when mpv has a new frame (or when the view moves or is resized),
// never on a clock of the view's own. It draws no controls and no subtitles;
// the player's subtitleText is there for the page to show.
//
// mpv draws straight into the window's framebuffer, beneath the whole scene
// (no texture of its own in between): whatever the scene paints over the
// view's rectangle covers the picture. While `drawing` is true the items
// under the view must therefore leave its rectangle unpainted (hide their
// backgrounds there); items over it draw as usual. The view draws only while
// it is visible and fully opaque, which also keeps it out of the way of
// faded page transitions; meanwhile `drawing` is false and it draws nothing.
// A window shows one VideoView at a time: a view that comes while another
// one holds the window waits, and the newest waiting view takes the window
// as soon as the holder leaves it (is destroyed or moved out), e.g. a page
// opened while the previous one still slides away.
//
// While the player plays, the display is kept awake. When the application is
// hidden or suspended, a playing player is paused; it is not resumed on
// return.
//
// One view per player. Keep the view alive across layout changes: when a
// view goes away mpv loses its video output (the player then reopens the
// file at the same position once a view draws it again).
//
// Needs Qt Quick on OpenGL (QQuickWindow::setGraphicsApi).
class VideoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velnora::MediaPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool drawing READ isDrawing NOTIFY drawingChanged)

public:
    explicit VideoView(QQuickItem *parent = nullptr);
    ~VideoView() override;

    MediaPlayer *player() const { return m_player; }
    void setPlayer(MediaPlayer *player);

    // True while the view draws its rectangle (picture or black) beneath
    // the scene.
    bool isDrawing() const { return m_drawing; }

    // True while the view holds its window (and so may draw); false while it
    // has none or waits for another view to leave it.
    bool holdsWindow() const { return m_holdsWindow; }

    // True while the display is being kept awake for this view.
    bool keepsDisplayAwake() const;

    // What the renderer draws in the coming frame. Render thread, while the
    // UI thread waits (the scene graph's sync).
    VideoPlacement placement() const;

signals:
    void playerChanged();
    void drawingChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void attachToWindow(QQuickWindow *window);
    void leaveWindow();
    void holdWindow();
    void refresh();
    void updateAwake();
    void handleApplicationState(Qt::ApplicationState state);

    QPointer<MediaPlayer> m_player;
    QPointer<QQuickWindow> m_window;  // the window the view is in, if any
    bool m_holdsWindow = false;       // and draws in (see holdsWindow)
    std::shared_ptr<RepaintRelay> m_relay;
    std::shared_ptr<VideoViewLink> m_link;
    ScreenAwake *m_awake;
    bool m_drawing = false;
};

}  // namespace velnora
