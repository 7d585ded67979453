#include "components/rounded_picture.h"

#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>
#include <utility>

namespace velnora {

namespace {

QString pathOf(const QUrl &source)
{
    if (source.scheme() == QLatin1String("qrc"))
        return u':' + source.path();
    return source.isLocalFile() ? source.toLocalFile() : QString();
}

// Whether a picture can be read, from its header alone, once per source.
bool readable(const QUrl &source)
{
    static QHash<QUrl, bool> known;
    auto it = known.constFind(source);
    if (it == known.cend()) {
        QImageReader reader(pathOf(source));
        const bool ok = reader.canRead() && reader.size().isValid();
        if (!ok)
            qWarning().noquote() << "Cannot open:" << source.toString();
        it = known.insert(source, ok);
    }
    return *it;
}

// The picture decoded at the least size that covers `size` with its aspect
// kept (never above its own size): no more of it is decoded than the card
// shows, and nothing of it is kept beyond the rounded picture made from it.
QImage coverPicture(const QUrl &source, QSize size)
{
    QImageReader reader(pathOf(source));
    const QSize full = reader.size();
    if (full.isValid()) {
        const QSize cover = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < full.width() && cover.height() < full.height())
            reader.setScaledSize(cover);
    }
    return reader.read();
}

// Rounded pictures by source, size, radius and fill, kept while they are
// small enough to keep; the textures below are what the windows hold on to.
QMutex roundedLock;
QCache<QString, QImage> &roundedCache()
{
    static QCache<QString, QImage> cache(64 * 1024 * 1024);
    return cache;
}

// One texture per window and rounded picture, shared by the nodes that draw
// it; the last node to let go deletes it on the render thread.
QMutex texturesLock;
QHash<QPair<QQuickWindow *, QString>, std::weak_ptr<QSGTexture>> &textures()
{
    static QHash<QPair<QQuickWindow *, QString>, std::weak_ptr<QSGTexture>> map;
    return map;
}

std::shared_ptr<QSGTexture> sharedTexture(QQuickWindow *window, const QString &key, const QImage &image)
{
    QMutexLocker locker(&texturesLock);
    auto &map = textures();
    if (std::shared_ptr<QSGTexture> texture = map.value({window, key}).lock())
        return texture;
    for (auto it = map.begin(); it != map.end();)
        it = it->expired() ? map.erase(it) : std::next(it);
    std::shared_ptr<QSGTexture> texture(window->createTextureFromImage(image));
    map.insert({window, key}, texture);
    return texture;
}

class PictureNode : public QSGNode {
public:
    explicit PictureNode(QSGImageNode *image) : image(image) { appendChildNode(image); }
    QSGImageNode *image;
    QString key;
    std::shared_ptr<QSGTexture> texture;
};

}  // namespace

RoundedPicture::RoundedPicture(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void RoundedPicture::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Status status = Null;
    if (!source.isEmpty())
        status = readable(source) ? Ready : Error;
    emit sourceChanged();
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
    update();
}

void RoundedPicture::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit appearanceChanged();
    update();
}

void RoundedPicture::setFillColor(const QColor &color)
{
    if (m_fillColor == color)
        return;
    m_fillColor = color;
    emit appearanceChanged();
    update();
}

void RoundedPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QImage RoundedPicture::rounded(const QImage &picture, QSize size, qreal radius, const QColor &fill)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rounded at the top; the bottom corners lie below the image, so they
    // stay square.
    const QRectF area(0, 0, size.width(), size.height());
    QPainterPath shape;
    shape.addRoundedRect(area.adjusted(0, 0, 0, radius), radius, radius);
    painter.setClipRect(area);
    painter.fillPath(shape, fill);
    if (!picture.isNull()) {
        const QImage cover = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QBrush brush(cover);
        brush.setTransform(QTransform::fromTranslate(-(cover.width() - size.width()) / 2.0,
                                                     -(cover.height() - size.height()) / 2.0));
        painter.fillPath(shape, brush);
    }
    return out;
}

QSGNode *RoundedPicture::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<PictureNode *>(old);
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSize size(qRound(width() * dpr), qRound(height() * dpr));
    if (size.isEmpty() || m_source.isEmpty()) {
        delete node;
        return nullptr;
    }
    const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                            .arg(m_source.toString())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(m_radius * dpr)
                            .arg(m_fillColor.rgba());
    if (!node) {
        QSGImageNode *image = window()->createImageNode();
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Linear);
        node = new PictureNode(image);
    }
    if (node->key != key) {
        QImage image;
        {
            QMutexLocker locker(&roundedLock);
            if (QImage *kept = roundedCache().object(key)) {
                image = *kept;
            } else {
                const QImage picture = readable(m_source) ? coverPicture(m_source, size) : QImage();
                image = rounded(picture, size, m_radius * dpr, m_fillColor);
                roundedCache().insert(key, new QImage(image), int(image.sizeInBytes()));
            }
        }
        // The texture drawn so far goes only once the node has the new one.
        const std::shared_ptr<QSGTexture> previous = std::exchange(node->texture, sharedTexture(window(), key, image));
        node->key = key;
        node->image->setTexture(node->texture.get());
    }
    node->image->setRect(boundingRect());
    return node;
}

}  // namespace velnora
