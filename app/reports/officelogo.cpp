/*
 * Turns logo bytes into a picture to draw, and a chosen file into a record to store.
 * readLogoFile() decodes the file to prove it readable, then keeps the original bytes or replaces
 * them with a smaller PNG; a failure leaves data empty and fills error. logoImage() takes such
 * bytes with their format and gives a null image on failure. Both draw SVGs through svgImage().
 */
#include "reports/officelogo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace velmora {

namespace {

QImage svgImage(const QByteArray& data, int longSide)
{
    QSvgRenderer svg(data);
    if (!svg.isValid())
        return {};
    QSizeF size = svg.defaultSize();
    // A drawing without a usable default size takes its proportions from the viewBox; with neither
    // there is nothing to scale, and the result is null.
    if (size.isEmpty())
        size = svg.viewBoxF().size();
    if (size.isEmpty())
        return {};
    // A 300 × 100 drawing with longSide 1200 becomes 1200 × 400, so small drawings are enlarged
    // too. The lower bound of 1 × 1 keeps a very thin drawing from rounding to a height of 0,
    // which would make a null image.
    const QSize pixels = size.scaled(longSide, longSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so areas the drawing leaves open would otherwise show
    // garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

QImage logoImage(const QByteArray& data, const QString& format, int longSide)
{
    if (data.isEmpty())
        return {};
    if (format == QLatin1String("svg"))
        return svgImage(data, longSide);
    QImage image;
    image.loadFromData(data, "PNG");
    return image;
}

LogoFile readLogoFile(const QString& path)
{
    LogoFile out;
    const QString shown = QDir::toNativeSeparators(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden:\n%2").arg(shown, file.errorString());
        return out;
    }
    // More than any logo needs; such a file is not read into memory.
    if (file.size() > 50 * 1024 * 1024) {
        // Whole megabytes, rounded down: a file of 50.9 MB is reported as 50. Exactly 50 MB is
        // still accepted.
        out.error = QStringLiteral("Die Datei „%1“ ist mit %2 MB zu groß für ein Logo.")
                        .arg(shown)
                        .arg(file.size() / (1024 * 1024));
        return out;
    }
    const QByteArray data = file.readAll();
    // An SVG under another suffix is recognised by its start tag within the first 512 bytes. The
    // suffix alone also decides, so a PNG named ".svg" is refused as an unreadable SVG.
    const bool svg = suffix == QLatin1String("svg") || data.left(512).contains("<svg");
    if (svg) {
        // Drawn even when the original bytes are kept, because this is the check that the SVG can
        // be read.
        const QImage image = svgImage(data, kLogoLongSide);
        if (image.isNull()) {
            out.error = QStringLiteral("Die Datei „%1“ ist kein lesbares SVG-Bild. Als Logo eignen sich PNG- und "
                                       "SVG-Dateien.")
                            .arg(shown);
            return out;
        }
        if (data.size() <= 1024 * 1024) {
            out.data = data;
            out.format = QStringLiteral("svg");
        } else {
            out.data = png(image);
            out.format = QStringLiteral("png");
            out.scaled = true;
            out.notice = QStringLiteral("Die SVG-Datei ist größer als 1 MB. Sie wurde als Bild mit %1 × %2 Pixel "
                                        "übernommen; sein Seitenverhältnis bleibt erhalten.")
                             .arg(image.width())
                             .arg(image.height());
        }
        return out;
    }
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "PNG");
    QImage image;
    if (reader.canRead())
        image = reader.read();
    if (image.isNull()) {
        out.error = QStringLiteral("Die Datei „%1“ ist kein lesbares PNG-Bild. Als Logo eignen sich PNG- und "
                                   "SVG-Dateien.")
                        .arg(shown);
        return out;
    }
    out.format = QStringLiteral("png");
    if (image.width() > kLogoLongSide || image.height() > kLogoLongSide) {
        // A 2400 × 600 picture becomes 1200 × 300; the notice needs both sizes, so the original
        // image is kept.
        const QImage smaller =
            image.scaled(kLogoLongSide, kLogoLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        out.data = png(smaller);
        out.scaled = true;
        out.notice = QStringLiteral("Das Bild hat %1 × %2 Pixel. Es wurde auf %3 × %4 Pixel verkleinert; sein "
                                    "Seitenverhältnis bleibt erhalten.")
                         .arg(image.width())
                         .arg(image.height())
                         .arg(smaller.width())
                         .arg(smaller.height());
    } else {
        out.data = data;
    }
    return out;
}

} // namespace velmora
