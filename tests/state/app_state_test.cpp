// Taking curves out of the curve store: the later ones move down whole, the current curve follows.
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel {
namespace {

// A store of `count` curves, curve k holding k in every current, 10k in every potential and
// one peak at 100k, each with a point range of its own.
std::unique_ptr<AppState> numberedStore(int count) {
    auto s = std::make_unique<AppState>();
    for (int k = 1; k <= count; ++k) {
        for (int i = 0; i <= kMaxPoints; ++i) {
            s->X(i, k) = 10.0 * k;
            s->Y(i, k) = k;
        }
        s->peakPotential(1, k) = 100.0 * k;
        s->record(k).firstPoint = static_cast<Int16>(k);
        s->record(k).lastPoint = static_cast<Int16>(100 + k);
        s->record(k).fitted = k % 2 == 0;
    }
    s->curveCount = static_cast<Int16>(count);
    return s;
}

TEST(CurveStore, RemovedCurvesLeaveTheOthersInOrder) {
    struct Case {
        const char* name;
        int count, current;
        std::vector<int> removed;
        std::vector<int> left;  // the curves that stay, in their new order
        int currentAfter;
    };
    const Case cases[] = {
        {"the fits between measured curves", 5, 3, {2, 4}, {1, 3, 5}, 2},
        {"the last curve", 3, 1, {3}, {1, 2}, 1},
        {"the current curve", 4, 2, {2}, {1, 3, 4}, 1},
        {"every curve", 2, 2, {1, 2}, {}, 0},
        {"none", 3, 3, {}, {1, 2, 3}, 3},
    };
    for (const Case& c : cases) {
        auto s = numberedStore(c.count);
        s->currentCurve = static_cast<Int16>(c.current);
        std::array<bool, kMaxCurves + 1> removed{};
        for (int k : c.removed) removed[static_cast<std::size_t>(k)] = true;
        const auto at = removeCurves(*s, removed);

        ASSERT_EQ(s->curveCount, static_cast<int>(c.left.size())) << c.name;
        EXPECT_EQ(s->currentCurve, c.currentAfter) << c.name;
        for (std::size_t n = 0; n < c.left.size(); ++n) {
            const int now = static_cast<int>(n) + 1;
            const int was = c.left[n];
            EXPECT_EQ(at[static_cast<std::size_t>(was)], now) << c.name;
            EXPECT_EQ(s->Y(kMaxPoints, now), was) << c.name;
            EXPECT_EQ(s->X(0, now), 10.0 * was) << c.name;
            EXPECT_EQ(s->peakPotential(1, now), 100.0 * was) << c.name;
            EXPECT_EQ(s->record(now).firstPoint, was) << c.name;
            EXPECT_EQ(s->record(now).lastPoint, 100 + was) << c.name;
            EXPECT_EQ(s->record(now).fitted, was % 2 == 0) << c.name;
        }
        for (int k : c.removed) EXPECT_EQ(at[static_cast<std::size_t>(k)], 0) << c.name;
        // The slots left over are empty, as never used.
        for (int k = s->curveCount + 1; k <= c.count; ++k) {
            EXPECT_FALSE(s->Y(1, k).assigned()) << c.name;
            EXPECT_FALSE(s->peakPotential(1, k).assigned()) << c.name;
            EXPECT_EQ(s->record(k).lastPoint, 0) << c.name;
        }
    }
}

// A fitted curve keeps naming the curve it fits when curves before either move down.
TEST(CurveStore, AFitFollowsTheNumberOfTheCurveItFits) {
    auto s = numberedStore(5);
    s->record(4).fitOf = 3;  // the fit of curve 3, behind a removed curve 2
    s->record(5).fitOf = 2;  // the fit of the removed curve
    std::array<bool, kMaxCurves + 1> removed{};
    removed[2] = true;
    removeCurves(*s, removed);
    EXPECT_EQ(s->record(3).fitOf, 2);
    EXPECT_EQ(s->record(4).fitOf, 0);
}

}  // namespace
}  // namespace ondrel
