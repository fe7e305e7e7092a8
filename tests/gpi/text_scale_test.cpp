// Text is measured and drawn in device pixels: a display scale factor
// changes nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include "canvas.h"

namespace {

// Measures and draws one fixed string in a fresh Qt application per scale factor, then requires
// the text box and every canvas pixel to match between factors 1 and 2. measureUnder returns
// everything by value, so the results outlive the application and canvas they came from.
struct Measured {
    POINTL box[TXTBOX_COUNT];
    std::vector<std::uint32_t> pixels;
    qreal ratio;
};

Measured measureUnder(const char* scale)
{
    // Must precede the QGuiApplication, which reads the variable as it is constructed.
    setenv("QT_SCALE_FACTOR", scale, 1);
    // Static because QGuiApplication keeps references to argc and argv.
    static int argc = 1;
    static char name[] = "gpi_text_scale";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    Measured m{};
    m.ratio = app.primaryScreen() != nullptr ? app.primaryScreen()->devicePixelRatio() : 0;
    char text[] = "Mou: -0.75000000,  0.12500000";
    gpitest::Canvas canvas(300, 30, 0xFFFFFF);
    EXPECT_TRUE(GpiQueryTextBox(canvas.hps, LONG(std::strlen(text)), text, TXTBOX_COUNT, m.box));
    POINTL at{2, 8};
    GpiCharStringAt(canvas.hps, &at, LONG(std::strlen(text)), text);
    m.pixels = canvas.pixels;
    return m;
}

TEST(TextScale, SameBoxAndPixelsWhateverTheScaleFactor)
{
    const Measured one = measureUnder("1");
    const Measured two = measureUnder("2");
    // Shows the factor took effect; without this, equal pixels would prove nothing.
    ASSERT_EQ(one.ratio, 1.0);
    ASSERT_EQ(two.ratio, 2.0);
    for (int i = 0; i < TXTBOX_COUNT; ++i) {
        EXPECT_EQ(one.box[i].x, two.box[i].x) << i;
        EXPECT_EQ(one.box[i].y, two.box[i].y) << i;
    }
    EXPECT_EQ(one.pixels, two.pixels);
}

}  // namespace
