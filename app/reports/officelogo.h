#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velmora {

// The office's logo as reports print it: a PNG as it is, an SVG drawn with
// up to `longSide` pixels on its longer side. Null when there is none or it
// cannot be read.
QImage logoImage(const QByteArray& data, const QString& format, int longSide = 1200);

// A logo file the user chose, as it is stored.
struct LogoFile {
    QByteArray data;
    QString format; // "png" or "svg"
    QString error;  // why the file was refused, in German; empty when read
    bool scaled = false;
    QString notice; // when scaled: what was done, with the size the picture has now, in German
};

// Reads a PNG or SVG file. A file that is neither, or cannot be read, is
// refused with a message. A picture larger than `kLogoLongSide` pixels (or
// an SVG file larger than a megabyte) is scaled down to that size, keeping
// its proportions, and stored as PNG.
inline constexpr int kLogoLongSide = 1200;
LogoFile readLogoFile(const QString& path);

} // namespace velmora
