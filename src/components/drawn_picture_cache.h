#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace velnora {

// Pictures the app draws itself on the CPU (the soft shadows), kept on disk
// between runs so that the next start reads them instead of drawing them
// again: drawing the sign-in screen's shadows is a noticeable part of its
// start-up. Each picture is named by a key that holds everything it is
// drawn from; the program's build (its version, and its file's size and
// time) is added to it, so that a picture drawn by another build, whose
// drawing may differ, is never used.
//
// The files, under the user's cache folder, hold the image's pixels as
// drawn (premultiplied, compressed), so that a picture read back is exactly
// the one drawn. A file that cannot be read or does not fit is drawn again
// and replaced; a cache that cannot be written only costs the drawing.
class DrawnPictureCache {
public:
    // "<CacheLocation>/drawn-pictures" unless told otherwise.
    static QString directory();
    static void setDirectory(const QString &directory);

    // The picture for key: read from the cache, or drawn by draw and kept.
    static QImage picture(const QString &key, const std::function<QImage()> &draw);

    // Where the picture for key is kept.
    static QString fileFor(const QString &key);
};

}  // namespace velnora
