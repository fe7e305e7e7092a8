// Writes the program's icon resource as a PNG of SIZE by SIZE pixels for the
// desktop's icon theme, so that the installed icons are the very picture the
// frame shows: at whole multiples of its size pixel for pixel, at other
// sizes smoothly scaled.
#include <QImage>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "res/icon.h"
#include "resources/ids.h"

int main(int argc, char** argv)
{
    int size = 0;
    if (argc == 3) {
        const char* end = argv[1] + std::strlen(argv[1]);
        const auto [last, ec] = std::from_chars(argv[1], end, size);
        if (ec != std::errc() || last != end || size < 1 || size > 4096)
            size = 0;
    }
    if (size == 0) {
        std::fprintf(stderr, "usage: zorvinte-icon-png SIZE OUTPUT.png   (SIZE from 1 to 4096)\n");
        return 2;
    }
    std::string error;
    const auto icon = pm::res::loadIcon(0, ID_FRAME_RESOURCES, &error);
    if (!icon) {
        std::fprintf(stderr, "zorvinte-icon-png: %s\n", error.c_str());
        return 1;
    }
    // At a whole multiple of the icon's size each pixel takes the colour of
    // the icon's pixel under it. Qt scales only the other sizes, from the
    // icon's own: it scales large images on threads of its own, which
    // ThreadSanitizer reports when this tool runs in such a build.
    const bool whole = size % icon->width == 0 && size % icon->height == 0;
    const int cx = whole ? size : icon->width;
    const int cy = whole ? size : icon->height;
    QImage image(cx, cy, QImage::Format_ARGB32);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            const int pixel = y * icon->height / cy * icon->width + x * icon->width / cx;
            image.setPixel(x, y, icon->argb[static_cast<std::size_t>(pixel)]);
        }
    if (!whole)
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zorvinte-icon-png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
