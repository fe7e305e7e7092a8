// Layer-internal: a window's pixel surface, kept as the backing store of its
// widget, and the presentation of what was drawn into it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "port/port.h"

namespace pm::host {

// Drawing calls (any thread) lock it and report changed rectangles; the main
// thread resizes it and copies what changed into the image the widget shows,
// at most once a frame.
class WindowSurface final : public gpi::SurfaceObserver {
public:
    explicit WindowSurface(QWidget* widget);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    gpi::Surface* surface() { return &surface_; }

    void lock() override;
    void unlock() override;
    void changed(const RECTL& rect) override;

    // Main thread. New size in device pixels and the widget's pixel ratio:
    // old pixels stay where they overlap (counted from the lower-left), the
    // new area is white.
    void resize(LONG cx, LONG cy, qreal ratio);
    LONG cx() const { return shown_.width(); }
    LONG cy() const { return shown_.height(); }

    // Main thread: the image the widget paints from, top row first.
    const QImage& shown() const { return shown_; }

    // Main thread: copies what changed into the shown image and asks the
    // widget to repaint that part. Returns whether there was anything.
    bool present();

    // How many presentations reached the widget.
    int presentations() const { return presentations_; }

private:
    void copyToShown(const RECTL& rect);  // with the lock held

    QPointer<QWidget> widget_;
    std::mutex mutex_;
    gpi::Surface surface_;
    std::vector<std::uint32_t> pixels_;
    RECTL dirty_{0, 0, 0, 0};  // guarded by mutex_
    bool hasDirty_ = false;
    QImage shown_;
    int presentations_ = 0;
};

}  // namespace pm::host
