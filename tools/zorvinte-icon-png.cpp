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

namespace {

constexpr int kExitUsage = 2;

int usage(std::FILE* to, int code)
{
    std::fputs("usage: zorvinte-icon-png SIZE OUTPUT.png\n"
               "Writes the program's icon resource to OUTPUT.png, SIZE by SIZE pixels (1 to\n"
               "4096). It takes no options: name an output that starts with '-' by a path,\n"
               "such as ./-icon.png.\n",
               to);
    return code;
}

// SIZE as a whole decimal number from 1 to 4096, else 0.
int parseSize(const char* text)
{
    int size = 0;
    const char* end = text + std::strlen(text);
    const auto [last, ec] = std::from_chars(text, end, size);
    return ec == std::errc() && last == end && size >= 1 && size <= 4096 ? size : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    // An option mistaken for the output would be written to as a file.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "zorvinte-icon-png: unknown option '%s'\n", argv[i]);
            return usage(stderr, kExitUsage);
        }
    }
    const int size = argc == 3 ? parseSize(argv[1]) : 0;
    if (size == 0 || argv[2][0] == '\0')
        return usage(stderr, kExitUsage);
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
            const std::size_t row = std::size_t(y) * std::size_t(icon->height) / std::size_t(cy);
            const std::size_t column = std::size_t(x) * std::size_t(icon->width) / std::size_t(cx);
            image.setPixel(x, y, icon->argb[row * std::size_t(icon->width) + column]);
        }
    if (!whole)
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "zorvinte-icon-png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
