// Without an application there are no fonts: text calls fail cleanly.
#include <gtest/gtest.h>

#include "tests/gpi/canvas.h"

namespace {

TEST(TextWithoutApplication, CallsFailAndDrawNothing)
{
    gpitest::Canvas canvas(20, 20);
    POINTL box[TXTBOX_COUNT];
    char text[] = "abc";
    EXPECT_FALSE(GpiQueryTextBox(canvas.hps, 3, text, TXTBOX_COUNT, box));
    POINTL at{0, 5};
    EXPECT_EQ(GpiCharStringAt(canvas.hps, &at, 3, text), GPI_ERROR);
    EXPECT_EQ(canvas.pixels, std::vector<std::uint32_t>(400, 0x123456));
}

}  // namespace
