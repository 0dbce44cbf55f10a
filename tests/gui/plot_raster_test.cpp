// The pixels of the plot's lines, dashes and outlines, apart from any drawing surface.
#include "display/plot_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ondrel::testing {
namespace {

std::set<std::pair<int, int>> asSet(const std::vector<Pixel>& pixels) {
    std::set<std::pair<int, int>> s;
    for (const Pixel& p : pixels) s.insert({p.x, p.y});
    return s;
}

TEST(PlotRaster, LinesTakeTheNearestPixelOfEachColumnOrRow) {
    const PixelRaster raster(20, 20);
    std::vector<Pixel> out;
    raster.line({0, 0}, {4, 2}, true, out);
    EXPECT_EQ(out, (std::vector<Pixel>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
    out.clear();
    raster.line({2, 0}, {2, 3}, false, out);
    EXPECT_EQ(out, (std::vector<Pixel>{{2, 1}, {2, 2}, {2, 3}})) << "without its start";
    out.clear();
    raster.line({5, 5}, {5, 5}, false, out);
    EXPECT_TRUE(out.empty()) << "a segment of no length sets nothing";
    raster.line({5, 5}, {5, 5}, true, out);
    EXPECT_EQ(out, (std::vector<Pixel>{{5, 5}}));
}

TEST(PlotRaster, VisiblePixelsDoNotDependOnHowMuchOfTheLineIsVisible) {
    struct Case {
        const char* name;
        Pixel a, b;
    };
    const Case cases[] = {
        {"from far left to inside", {-300000, -7000}, {40, 30}},
        {"crossing the whole area steeply", {-20, -4000000}, {90, 3000000}},
        {"backwards from below", {70, 5000}, {10, -20}},
        {"outside all along", {-50, -50}, {-10, 200}},
    };
    for (const Case& c : cases) {
        std::vector<Pixel> small, large;
        PixelRaster(100, 100).line(c.a, c.b, true, small);
        // The same line in an area that holds it whole, cut to the first 100 x 100 afterwards.
        const int shift = 5000000;
        PixelRaster(2 * shift, 2 * shift)
            .line({c.a.x + shift, c.a.y + shift}, {c.b.x + shift, c.b.y + shift}, true, large);
        std::vector<Pixel> cut;
        for (const Pixel& p : large)
            if (p.x - shift >= 0 && p.x - shift < 100 && p.y - shift >= 0 && p.y - shift < 100)
                cut.push_back({p.x - shift, p.y - shift});
        EXPECT_EQ(asSet(small), asSet(cut)) << c.name;
        EXPECT_EQ(small.size(), asSet(small).size()) << c.name << ": each pixel once";
    }
}

TEST(PlotRaster, OutlinesSetEachPixelOnce) {
    struct Case {
        int x0, y0, x1, y1;
        std::size_t pixels;
    };
    for (const Case c : {Case{2, 3, 8, 7, 20}, Case{8, 7, 2, 3, 20}, Case{4, 4, 5, 5, 4}, Case{4, 4, 4, 9, 6},
                         Case{4, 4, 4, 4, 1}}) {
        std::vector<Pixel> out;
        PixelRaster(20, 20).outline(c.x0, c.y0, c.x1, c.y1, out);
        EXPECT_EQ(out.size(), c.pixels) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(asSet(out).size(), out.size());
        for (const Pixel& p : out) {
            const bool onSide = p.x == std::min(c.x0, c.x1) || p.x == std::max(c.x0, c.x1) ||
                                p.y == std::min(c.y0, c.y1) || p.y == std::max(c.y0, c.y1);
            EXPECT_TRUE(onSide) << p.x << "," << p.y;
        }
    }
}

TEST(PlotRaster, DashesOfEighteenWithGapsOfSix) {
    std::vector<Pixel> out;
    PixelRaster(200, 10).dashedLine({0, 5}, {71, 5}, out);
    std::vector<int> columns;
    for (const Pixel& p : out) columns.push_back(p.x);
    ASSERT_EQ(columns.size(), 18u * 3);
    EXPECT_EQ(columns[17], 17);
    EXPECT_EQ(columns[18], 24) << "a gap of six";
    EXPECT_EQ(columns.back(), 65);
}

}  // namespace
}  // namespace ondrel::testing
