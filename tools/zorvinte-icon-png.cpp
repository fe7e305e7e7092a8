// Writes the program's icon resource as a PNG for the desktop's icon theme,
// so that the installed icon is the very picture the frame shows.
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <string>

#include "res/icon.h"
#include "resources/ids.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zorvinte-icon-png OUTPUT.png\n");
        return 2;
    }
    std::string error;
    const auto icon = pm::res::loadIcon(0, ID_FRAME_RESOURCES, &error);
    if (!icon) {
        std::fprintf(stderr, "zorvinte-icon-png: %s\n", error.c_str());
        return 1;
    }
    QImage image(icon->width, icon->height, QImage::Format_ARGB32);
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x)
            image.setPixel(x, y, icon->argb[static_cast<std::size_t>(y * icon->width + x)]);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "zorvinte-icon-png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
