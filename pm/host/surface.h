// Host-internal: a client's pixels presented by its widget.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "port/port.h"

namespace pm::host {

// The pixels are the layer's (kept as a window's: its own drawing, rows
// shown from the bitmap, the overlay of inversions); the widget paints what
// they compose to, straight onto its backing store. Drawing by the main
// thread is shown at once; drawing by other threads (the render thread's
// bands) at most once a frame, and those threads never call Qt.
class WindowSurface final : private PixelSink {
public:
    // Asks the layer for the pixels of client `client`; false when it gives
    // none.
    WindowSurface(QWidget* widget, HWND client);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    bool hasPixels() const { return pixels_ != nullptr; }

    // Main thread. The widget's new size in device pixels and its pixel
    // ratio, reported to the layer, which resizes the pixels: old pixels
    // stay where they overlap (counted from the lower-left), the new area is
    // white.
    void resize(LONG cx, LONG cy, qreal ratio);
    LONG cx() const { return pixels_->cx(); }
    LONG cy() const { return pixels_->cy(); }
    qreal ratio() const { return ratio_; }

    // Main thread: paints what the window shows inside `exposed` (the
    // widget's logical pixels) with `painter`, on the widget. Every pixel is
    // opaque.
    void paint(QPainter& painter, const QRect& exposed);

    // Main thread: asks the widget to repaint what other threads changed.
    // Returns whether there was anything.
    bool present();

private:
    void changedHere(const RECTL& rect) override;
    void changedElsewhere() override;
    // Device pixels, y from the bottom, to the widget's logical pixels,
    // rounded outwards.
    QRect logical(const RECTL& r) const;

    QPointer<QWidget> widget_;
    const HWND client_;
    PixelSource* pixels_;
    qreal ratio_ = 1.0;
    QImage strip_;  // rows composed for painting, a few at a time
};

}  // namespace pm::host
