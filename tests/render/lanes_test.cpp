// The lanes against the scalar iteration: every count the lanes give, with
// every instruction set this processor runs, is CountIterations's, in the
// order the samples were added.
#include "render/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "render/iterate.h"
#include "render/orbits.h"

namespace {

struct Point {
    double re, im;
};

std::vector<InstructionSet> Available()
{
    std::vector<InstructionSet> sets;
    for (const InstructionSet set : kInstructionSets)
        if (IsAvailable(set))
            sets.push_back(set);
    return sets;
}

// The points' counts through the lanes, taken as the render takes them.
std::vector<USHORT> Through(OrbitLanes& lanes, const OrbitKernel& kernel, const std::vector<Point>& points,
                            USHORT limit)
{
    std::vector<USHORT> counts;
    lanes.start(kernel, limit);
    std::size_t next = 0;
    while (counts.size() < points.size()) {
        while (next < points.size() && lanes.hasRoom()) {
            lanes.add(points[next].re, points[next].im);
            ++next;
        }
        while (lanes.ready())
            counts.push_back(lanes.take());
        if (lanes.following())
            lanes.follow();
    }
    return counts;
}

// Points on a circle, where orbits run long and end at every length.
std::vector<Point> Around(double re, double im, double radius, int n)
{
    std::vector<Point> points;
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n;
        points.push_back({re + radius * std::cos(a), im + radius * std::sin(a)});
    }
    return points;
}

// The main cardioid's boundary, c = e^it / 2 - e^2it / 4, nudged out and in.
std::vector<Point> CardioidEdge(int n, double nudge)
{
    std::vector<Point> points;
    for (int k = 0; k < n; ++k) {
        const std::complex<double> u = std::polar(1.0, 6.283185307179586 * k / n);
        const std::complex<double> c = (u / 2.0 - u * u / 4.0) * (1.0 + nudge);
        points.push_back({c.real(), c.imag()});
    }
    return points;
}

// A grid of samples as a render makes them, in rows from the bottom.
std::vector<Point> Grid(double re, double im, double width, int cx, int cy)
{
    std::vector<Point> points;
    const double step = width / cx;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            points.push_back({step * x + (re - width / 2), step * y + (im - width * cy / cx / 2)});
    return points;
}

// Samples one unit in the last place apart.
std::vector<Point> LastBits(double re, double im, int n)
{
    std::vector<Point> points;
    double x = re;
    for (int k = 0; k < n; ++k, x = std::nextafter(x, 1.0))
        points.push_back({x, im});
    return points;
}

std::vector<Point> Concat(std::vector<Point> a, const std::vector<Point>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* why;
    std::vector<Point> points;
    USHORT limit;
};

TEST(OrbitLanes, CountsAreCountIterationss)
{
    const std::vector<Case> cases = {
        {"the cusp, and the cardioid's edge just outside and inside",
         Concat({{0.25, 0.0}}, Concat(CardioidEdge(97, 1e-3), CardioidEdge(97, -1e-3))), 5000},
        {"the period-two disc's edge", Around(-1.0, 0.0, 0.25 + 1e-4, 101), 5000},
        {"outside at the first step, exactly on the escape radius", {{2.0, 0.0}, {-2.0, 0.0}, {0.0, 2.0}}, 500},
        {"limit 1", Concat({{1.0, 0.0}, {2.0, 0.0}, {-1.5, 0.0}, {0.0, 0.0}}, Around(-0.5, 0.5, 0.3, 40)), 1},
        {"limit 0", Concat({{-1.5, 0.0}, {0.0, 0.0}, {3.0, 3.0}}, Around(-0.5, 0.5, 0.3, 40)), 0},
        {"limit 65535, counts above 32767", {{-1.5, 0.0}, {-0.75, 0.0}, {0.5, 0.0}, {-0.75, 1e-4}}, 65535},
        {"orbits that end while others run on: one at the limit among short ones",
         Concat(Concat(Around(0.0, 0.0, 1.9, 20), {{-1.5, 0.0}}), Around(0.0, 0.0, 1.2, 60)), 3000},
        {"more samples than the ring holds, in a deep view", Grid(-0.7436447860, 0.1318252536, 1e-6, 64, 48),
         5000},
        {"samples that differ in the last bit", LastBits(-0.7436447860, 0.1318252536, 200), 5000},
        {"the shortcuts' discs, where hypot decides", Concat(Around(-0.125, 0.0, 0.625, 64), Around(-1.0, 0.0, 0.25, 64)),
         300},
    };
    static OrbitLanes lanes;
    for (const InstructionSet set : Available()) {
        const OrbitKernel kernel = KernelFor(set);
        EXPECT_EQ(kernel.set, set);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(NameOf(set)) + ": " + c.why);
            const std::vector<USHORT> counts = Through(lanes, kernel, c.points, c.limit);
            ASSERT_EQ(counts.size(), c.points.size());
            for (std::size_t i = 0; i < c.points.size(); ++i)
                ASSERT_EQ(counts[i], CountIterations(c.points[i].re, c.points[i].im, c.limit))
                    << "sample " << i << ": c = " << c.points[i].re << " + " << c.points[i].im << "i";
        }
    }
}

// A restart is seen between two rounds of the lanes: a round ends within a
// bounded number of steps even when every orbit runs to a limit of 65535,
// and starting again forgets what was counted ahead.
TEST(OrbitLanes, RoundsEndBeforeLongOrbitsAndStartForgets)
{
    static OrbitLanes lanes;
    for (const InstructionSet set : Available()) {
        SCOPED_TRACE(NameOf(set));
        const OrbitKernel kernel = KernelFor(set);
        lanes.start(kernel, 65535);
        for (int k = 0; k < kernel.lanes; ++k)
            lanes.add(-1.5, 0.0);
        lanes.follow();
        EXPECT_FALSE(lanes.ready());
        EXPECT_TRUE(lanes.following());

        lanes.start(kernel, 10);
        EXPECT_FALSE(lanes.following());
        lanes.add(0.5, 0.0);
        while (!lanes.ready())
            lanes.follow();
        EXPECT_EQ(lanes.take(), 4);
        EXPECT_FALSE(lanes.ready());
        EXPECT_FALSE(lanes.following());
    }
}

TEST(OrbitLanes, TheWidestSetIsTheRenders)
{
    InstructionSet widest = InstructionSet::Sse2;
    for (const InstructionSet set : Available())
        widest = set;
    EXPECT_EQ(RenderKernel().set, widest);
    EXPECT_TRUE(IsAvailable(InstructionSet::Sse2));
}

}  // namespace
