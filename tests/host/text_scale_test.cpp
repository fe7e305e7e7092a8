// Text is measured and drawn in device pixels at the screen's scale, as the
// menus and dialogs show theirs: on a display scaled by 2 it is twice as
// large in pels, drawn as crisply.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "tests/gpi/canvas.h"

namespace {

struct Measured {
    POINTL box[TXTBOX_COUNT];
    int inkRows = 0;  // rows with glyph pixels
    int inkColumns = 0;
    qreal ratio;
};

Measured measureUnder(const char* scale)
{
    setenv("QT_SCALE_FACTOR", scale, 1);
    static int argc = 1;
    static char name[] = "gpi_text_scale";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    Measured m{};
    m.ratio = app.primaryScreen() != nullptr ? app.primaryScreen()->devicePixelRatio() : 0;
    char text[] = "Mou: -0.75000000,  0.12500000";
    constexpr LONG cx = 600, cy = 60;
    gpitest::Canvas canvas(cx, cy, 0xFFFFFF);
    EXPECT_TRUE(GpiQueryTextBox(canvas.hps, LONG(std::strlen(text)), text, TXTBOX_COUNT, m.box));
    POINTL at{2, 16};
    GpiCharStringAt(canvas.hps, &at, LONG(std::strlen(text)), text);
    int top = -1, bottom = cy, left = cx, right = -1;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            if (canvas.at(x, y) != 0xFFFFFF) {
                top = std::max<int>(top, y);
                bottom = std::min<int>(bottom, y);
                left = std::min<int>(left, x);
                right = std::max<int>(right, x);
            }
    m.inkRows = top - bottom + 1;
    m.inkColumns = right - left + 1;
    return m;
}

TEST(TextScale, TwiceTheScaleGivesTwiceTheText)
{
    const Measured one = measureUnder("1");
    const Measured two = measureUnder("2");
    ASSERT_EQ(one.ratio, 1.0);
    ASSERT_EQ(two.ratio, 2.0);
    const auto height = [](const Measured& m) { return m.box[TXTBOX_TOPLEFT].y - m.box[TXTBOX_BOTTOMLEFT].y; };
    // Whole pels of a font hinted at each size: twice, give or take a pel
    // of rounding at each edge.
    EXPECT_NEAR(height(two), 2 * height(one), 2);
    EXPECT_NEAR(two.box[TXTBOX_CONCAT].x, 2 * one.box[TXTBOX_CONCAT].x, 2);
    EXPECT_EQ(two.box[TXTBOX_CONCAT].y, 0);
    EXPECT_NEAR(two.inkRows, 2 * one.inkRows, 3);
    EXPECT_NEAR(two.inkColumns, 2 * one.inkColumns, 3);
}

}  // namespace
