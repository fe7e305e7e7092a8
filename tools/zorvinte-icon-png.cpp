// Writes the program's icon resource as a PNG for the desktop's icon theme,
// so that the installed icon is the very picture the frame shows.
#include <QImage>
#include <cstdio>
#include <cstring>
#include <string>

#include "res/icon.h"
#include "resources/ids.h"

namespace {

constexpr int kExitUsage = 2;

int usage(std::FILE* to, int code)
{
    std::fputs("usage: zorvinte-icon-png OUTPUT.png\n"
               "Writes the program's icon resource to OUTPUT.png. It takes no options: name an\n"
               "output that starts with '-' by a path, such as ./-icon.png.\n",
               to);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    // An option mistaken for the output would be written to as a file.
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "zorvinte-icon-png: unknown option '%s'\n", argv[1]);
        return usage(stderr, kExitUsage);
    }
    if (argc != 2 || argv[1][0] == '\0')
        return usage(stderr, kExitUsage);
    std::string error;
    const auto icon = pm::res::loadIcon(0, ID_FRAME_RESOURCES, &error);
    if (!icon) {
        std::fprintf(stderr, "zorvinte-icon-png: %s\n", error.c_str());
        return 1;
    }
    QImage image(icon->width, icon->height, QImage::Format_ARGB32);
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x)
            image.setPixel(x, y, icon->argb[std::size_t(y) * std::size_t(icon->width) + std::size_t(x)]);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "zorvinte-icon-png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
