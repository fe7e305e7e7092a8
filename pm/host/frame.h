// Host-internal: the widgets of a standard frame and its client, which turn
// host events into the platform's messages and show the client's surface.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "host/surface.h"
#include "host/windows.h"

namespace pm::host {

class ClientWidget;

struct FrameHost final : WindowHost {
    ~FrameHost() override;
    QWidget* widget() const override { return frame.data(); }
    QPointer<QMainWindow> frame;
    bool sizeBorder = false;
};

// A client window: its widget and its pixel surface.
struct ClientHost final : WindowHost {
    ~ClientHost() override;
    QWidget* widget() const override;
    std::unique_ptr<WindowSurface> surface;
    QPointer<ClientWidget> client;
};

// A picture as the host shows it; null for an empty one.
QPixmap pixmapOf(const Picture& picture);

// The client widget of a live window, or null.
ClientWidget* clientWidget(HWND hwnd);

class ClientWidget final : public QWidget {
public:
    explicit ClientWidget(HWND hwnd);
    void setSurface(WindowSurface* surface) { surface_ = surface; }
    WindowSurface* surface() const { return surface_; }
    HWND hwnd() const { return hwnd_; }

    // Sizes the surface to the widget in device pixels and reports the size.
    void syncSize();

    // Where mouse event `event`, given to `receiver`, happened in the
    // client's pels: device pixels, origin at the lower-left.
    POINTL pelsOf(const QMouseEvent* event, const QWidget* receiver) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void postMouse(QMouseEvent* event, int offset);
    void postKey(QKeyEvent* event, bool release);

    HWND hwnd_;
    WindowSurface* surface_ = nullptr;
};

}  // namespace pm::host
