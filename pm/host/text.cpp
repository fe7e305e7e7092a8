
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/host.h"

namespace pm::host {
namespace {

bool haveApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The system's UI font as the UI shows it, at a whole number of device
// pixels (its point size read at 96 dots per inch, times the screen's scale
// factor), so that measurements are exact and one pel is one device pixel.
QFont layerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : points * 96.0 / 72.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    font.setPixelSize(std::max(1, int(std::lround(pixels * ratio))));
    // Qt drops hinting when a display is scaled; the text is drawn on
    // device pixels, so ask for it.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

// The platform's strings are single bytes; the high half is read as Latin-1.
QString textOf(const char* chars, LONG count) { return QString::fromLatin1(chars, count); }

}  // namespace

bool QtHost::measureText(const char* chars, LONG count, TextExtent* extent)
{
    if (!haveApplication() || count < 0 || (count > 0 && chars == nullptr) || extent == nullptr)
        return false;
    // Measured on the kind of device the text is drawn on (one pixel per pel).
    QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetricsF metrics(layerFont(), &device);
    const qreal width = count > 0 ? metrics.horizontalAdvance(textOf(chars, count)) : 0.0;
    extent->width = LONG(std::ceil(width));
    extent->ascent = LONG(std::ceil(metrics.ascent()));
    extent->descent = LONG(std::max<qreal>(0.0, std::ceil(metrics.descent())));
    return true;
}

bool QtHost::drawText(std::uint32_t* bits, LONG cx, LONG cy, LONG x, LONG y, const char* chars, LONG count,
                      std::uint32_t rgb, const RECTL& clip)
{
    if (!haveApplication() || bits == nullptr || cx <= 0 || cy <= 0 || count <= 0 || chars == nullptr)
        return false;
    if (clip.xLeft < 0 || clip.yBottom < 0 || clip.xRight > cx || clip.yTop > cy)
        return false;
    if (clip.xLeft >= clip.xRight || clip.yBottom >= clip.yTop)
        return true;
    // Row 0 of the surface is the bottom row, Qt's row 0 the top one. Glyphs
    // drawn through a flipping transform lose their hinting, so the cell is
    // drawn upright in a scratch image holding the surface's pixels, rows
    // swapped on the way in and out.
    const int w = clip.xRight - clip.xLeft, h = clip.yTop - clip.yBottom;
    QImage scratch(w, h, QImage::Format_RGB32);
    if (scratch.isNull())
        return false;
    const auto surfaceRow = [&](int i) {  // surface row shown as scratch row i
        return bits + std::size_t(clip.yTop - 1 - i) * std::size_t(cx) + std::size_t(clip.xLeft);
    };
    for (int i = 0; i < h; ++i)
        std::memcpy(scratch.scanLine(i), surfaceRow(i), std::size_t(w) * 4);
    {
        QPainter painter(&scratch);
        painter.setFont(layerFont());
        painter.setPen(QColor::fromRgb(QRgb(rgb)));
        // The baseline at surface row y is scratch row yTop - y, in Qt's sense
        // of a baseline (glyphs sit on the rows above it).
        painter.drawText(QPointF(qreal(x) - clip.xLeft, qreal(clip.yTop) - y), textOf(chars, count));
    }
    // Qt writes an opaque alpha byte; the surface holds 0x00RRGGBB.
    for (int i = 0; i < h; ++i) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(scratch.constScanLine(i));
        std::uint32_t* to = surfaceRow(i);
        for (int j = 0; j < w; ++j)
            to[j] = from[j] & 0x00FFFFFF;
    }
    return true;
}

}  // namespace pm::host
