// The pro brain's parameter file: what a tuner writes is read back to the same set, and a file that names a
// field wrongly or gives it a bad value is refused whole instead of half applied. And the time rule: a
// turn's budget from the manager's limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"

namespace kelmo {
namespace {

bool sameParams(const ProParams& a, const ProParams& b) { return writeProParams(a) == writeProParams(b); }

TEST(ProParams, WrittenSetReadsBackUnchangedAndDefaultsStayWhereUnnamed) {
    ProParams changed;
    changed.search.aspirationDelta = 75;
    changed.threats.verify.perMs = 99;
    changed.eval.own[SHAPE_THREE] = 31;
    changed.search.widthByPly[6] = 5;
    changed.speed.assumedNodesPerMs = 1234567890123ULL;  // larger than any int: the 64-bit fields keep it

    ProParams read;
    std::string error;
    ASSERT_TRUE(readProParams(writeProParams(changed), read, error)) << error;
    EXPECT_TRUE(sameParams(read, changed));

    // A partial file changes only what it names; comments, blank lines and CR LF are fine.
    ProParams partial;
    ASSERT_TRUE(readProParams("# challenger\r\n\r\nsearch.aspirationDelta 75   # wider\r\n", partial, error)) << error;
    ProParams expected;
    expected.search.aspirationDelta = 75;
    EXPECT_TRUE(sameParams(partial, expected));
}

TEST(ProParams, BadFilesAreRefusedWholeWithTheLineNamed) {
    struct Case {
        const char* text;
        const char* errorPart;
    };
    const Case cases[] = {
        {"search.aspirationDelta 70\nsearch.noSuchThing 3\n", "line 2: unknown name search.noSuchThing"},
        {"search.aspirationDelta seventy\n", "line 1: bad value for search.aspirationDelta"},
        {"search.aspirationDelta\n", "line 1: bad value"},
        {"search.aspirationDelta 70x\n", "line 1: bad value"},
        {"threats.verify.perMs -5\n", "line 1: bad value"},  // an unsigned budget takes no sign
        {"search.aspirationDelta 99999999999\n", "line 1: bad value"},  // beyond an int
    };
    for (const Case& c : cases) {
        ProParams params;
        params.search.aspirationDelta = 42;
        std::string error;
        EXPECT_FALSE(readProParams(c.text, params, error)) << c.text;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(params.search.aspirationDelta, 42) << "a refused file must change nothing: " << c.text;
    }
    ProParams params;
    std::string error;
    EXPECT_FALSE(readProParamsFile("no-such-dir/no-such-params.txt", params, error));
    EXPECT_EQ(error, "cannot be read");
}

TEST(ProParams, SearchTakesAnotherTableSplitAndKeepsItsBytes) {
    ProSearch search(4 << 20);
    const std::size_t before = search.tableBytes();
    ProParams params;
    params.search.threatTableShare = 2;
    search.setParams(params);
    EXPECT_EQ(search.params().search.threatTableShare, 2);
    // The split moves memory between the tables; it never adds any.
    EXPECT_LE(search.tableBytes(), before + 64);
    EXPECT_GT(search.tableBytes(), before / 2);
}

// ---- time budget ----

TEST(ProTurnBudget, FollowsTheTurnCapAndTheGameShare) {
    struct Case {
        const char* what;
        std::int32_t timeLeft, timeoutTurn;
        int stones;
        std::int64_t soft, hard;
    };
    const Case cases[] = {
        // 95 % of 3000 less the margin is 2760; the game share 179910 / 30 is larger.
        {"defaults, empty board", 180000, 3000, 0, 2346, 2760},
        // 29910 / 30 = 997 is above the turn cap of 860: a short game's clock
        // still lets the early turns run to the cap.
        {"30 s game, 1 s turns, opening", 30000, 1000, 0, 731, 860},
        // 9910 / 30 = 330 is below the turn cap.
        {"10 s game, 1 s turns, opening", 10000, 1000, 0, 280, 330},
        // 30 stones: 15 moves expected; 39910 / 15 = 2660 is below the cap of 4660.
        {"2 min game, 5 s turns, 40 s left", 40000, 5000, 30, 2261, 2660},
        // Past sixty stones the brain still keeps twelve moves in hand.
        {"long game", 5000, 1000, 150, 347, 409},
        {"full board", 5000, 1000, 400, 347, 409},
        {"no game time left", 0, 1000, 10, 1, 1},
        {"game time below the margin", 20, 1000, 10, 1, 1},
        {"no turn time", 180000, 0, 0, 1, 1},
        {"turn time below the margin", 180000, 94, 0, 1, 1},
        {"largest settings", 2147483647, 2147483647, 0, 60845367, 71582785},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TurnBudget budget = proTurnBudget(c.timeLeft, c.timeoutTurn, c.stones);
        EXPECT_EQ(budget.softMs, c.soft);
        EXPECT_EQ(budget.hardMs, c.hard);
    }
}

TEST(ProTurnBudget, NeverPassesTheTurnLimitNorAShareOfTheGameTime) {
    const std::int32_t times[] = {0, 1, 29, 31, 100, 999, 1000, 5000, 30000, 180000, 1000000, 2147483647};
    for (std::int32_t timeLeft : times)
        for (std::int32_t timeoutTurn : times)
            for (int stones : {0, 1, 30, 77, 99, 100, 250, 400}) {
                TurnBudget b = proTurnBudget(timeLeft, timeoutTurn, stones);
                SCOPED_TRACE(std::to_string(timeLeft) + " " + std::to_string(timeoutTurn) + " " +
                             std::to_string(stones));
                EXPECT_GE(b.softMs, 1);
                EXPECT_LE(b.softMs, b.hardMs);
                // Past the 1 ms floor, within 95 % of the turn with the margin kept,
                // and at most a twelfth of the game time.
                if (b.hardMs > 1) {
                    EXPECT_LE(b.hardMs, std::int64_t{timeoutTurn} * TimeParams{}.turnPercent / 100 - TimeParams{}.replyMarginMs);
                    EXPECT_LE(b.hardMs * TimeParams{}.minMovesLeft, std::int64_t{timeLeft});
                }
                // More game time never shortens the turn.
                if (timeLeft < 2147483647) {
                    EXPECT_LE(b.hardMs, proTurnBudget(timeLeft + 1, timeoutTurn, stones).hardMs);
                }
            }
}

TEST(ProTurnBudget, TimeAlreadySpentComesOffBothLimits) {
    const struct {
        std::int64_t soft, hard, spent, wantSoft, wantHard;
    } cases[] = {
        {500, 900, 0, 500, 900},   {500, 900, 100, 400, 800}, {500, 900, 600, 1, 300},
        {500, 900, 2000, 1, 1},    {500, 900, -5, 500, 900},
    };
    for (const auto& c : cases) {
        TurnBudget b = afterSpending({c.soft, c.hard}, c.spent);
        EXPECT_EQ(b.softMs, c.wantSoft) << c.spent;
        EXPECT_EQ(b.hardMs, c.wantHard) << c.spent;
    }
}

} // namespace
} // namespace kelmo
