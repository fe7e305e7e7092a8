#include "render/iterate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    double cRe;
    double cIm;
    USHORT limit;
    USHORT expected;
    const char* why;
};

// Interior shortcuts, the inclusive escape test, the start of z at c, and the
// unsigned handling of the limit.
constexpr Case kCases[] = {
    {0.0, 0.0, 500, 500, "box and disc A"},
    {0.25, 0.0, 500, 500, "cusp: on box A's edge, inside disc A"},
    {0.2, 0.5, 500, 500, "disc A"},
    {-1.0, 0.0, 500, 500, "box and disc B"},
    {-0.75, 0.0, 500, 500, "box A holds, disc A fails, B not tried: iterated"},
    {-1.5, 0.0, 500, 500, "in neither box: iterated"},
    {2.0, 0.0, 500, 0, "|z0|^2 exactly 4 escapes at once"},
    {-2.0, 0.0, 500, 0, "|z0|^2 exactly 4 escapes at once"},
    {0.0, 2.0, 500, 0, "|z0|^2 exactly 4 escapes at once"},
    {1.0, 0.0, 500, 1, "z1 = 2 exactly"},
    {0.5, 0.0, 500, 4, ""},
    {0.3, 0.0, 500, 11, ""},
    {0.26, 0.0, 500, 29, ""},
    {-0.75, 0.1, 500, 32, ""},
    {0.0, 0.0, 0, 0, "limit 0 through shortcut A"},
    {-1.0, 0.0, 0, 0, "limit 0 through shortcut B"},
    {-1.5, 0.0, 0, 0, "limit 0 through the loop"},
    {3.0, 3.0, 0, 0, "limit 0 outside"},
    {0.0, 0.0, 65535, 65535, "largest limit, shortcut"},
    {-1.5, 0.0, 65535, 65535, "largest limit, counts above 32767 in the loop"},
    {-0.75, 0.0, 40000, 40000, "unsigned comparison above 32767"},
    {0.5, 0.0, 65535, 4, "largest limit, escaping point"},
    {1.0, 0.0, 1, 1, "limit reached before z(limit) is tested"},
    {2.0, 0.0, 1, 0, ""},
};

TEST(CountIterations, EdgeCases)
{
    for (const Case& c : kCases)
        EXPECT_EQ(CountIterations(c.cRe, c.cIm, c.limit), c.expected)
            << "c = " << c.cRe << " + " << c.cIm << "i, limit " << c.limit << " (" << c.why << ")";
}

// The same image on every machine: the start view at 640 x 400 and the limit
// 500 has exactly this many points in the set. Fused multiply-adds, or any
// other change to the order of the operations, make it some 80 fewer.
TEST(CountIterations, StartViewInsideCount)
{
    long inside = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x) {
            const double cRe = ((1.75 - -2.25) / 640) * x + -2.25;
            const double cIm = ((1.5 - -1.5) / 400) * y + -1.5;
            inside += CountIterations(cRe, cIm, 500) == 500;
        }
    EXPECT_EQ(inside, 32372);
}

// The interior shortcut decides from the squared modulus away from the
// discs' edges and asks hypot only in a thin ring: at the edge, at the
// ring's bounds and a few units in the last place around points whose
// modulus is the radius exactly, it answers as hypot does.
TEST(InsideDisc, AnswersAsHypotAtTheEdge)
{
    struct Edge {
        double r;
        double x, y;  // on the circle
    };
    constexpr Edge kEdges[] = {{0.625, 0.625, 0.0}, {0.625, 0.0, -0.625}, {0.625, 0.375, 0.5}, {0.625, -0.5, 0.375},
                               {0.25, 0.25, 0.0},   {0.25, 0.0, 0.25},    {0.25, 0.15, 0.2},   {0.25, -0.2, -0.15}};
    constexpr double kScales[] = {1 - 2e-9, 1 - 1e-9, 1 - 5e-10, 1 - 1e-15, 1, 1 + 1e-15, 1 + 5e-10, 1 + 1e-9, 1 + 2e-9};
    for (const Edge& e : kEdges) {
        for (const double scale : kScales) {
            const double x = e.x * scale, y = e.y * scale;
            EXPECT_EQ(InsideDisc(x, y, e.r), std::hypot(x, y) < e.r) << x << ", " << y << " scaled " << scale;
        }
        double x = e.x, y = e.y;
        for (int i = 0; i < 4; ++i) {
            x = std::nextafter(x, 0.0);
            y = std::nextafter(y, 0.0);
        }
        for (int i = 0; i < 8; ++i, x = std::nextafter(x, 2 * x), y = std::nextafter(y, 2 * y))
            EXPECT_EQ(InsideDisc(x, y, e.r), std::hypot(x, y) < e.r) << x << ", " << y;
    }
}

}  // namespace
