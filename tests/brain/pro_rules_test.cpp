// ProBrain under each rule: the square a freestyle search would take is left
// alone where the rule forbids it or does not count its row as a win, a win the
// rule counts is taken, the opponent's is blocked, black is told from the stone
// counts and the side to move, and renju's forbidden squares are listed.
#include "brain/pro_brain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "errorlog/error_log.h"
#include "support/board_diagram.h"
#include "support/temp_dir.h"

namespace kelmo {
namespace {

class ProRulesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedChdir chdir{dir.path()};
};

std::vector<Stone> stonesOf(const char* diagram) {
    std::vector<Stone> stones;
    std::string error;
    EXPECT_TRUE(test::parseProDiagram(diagram, 3, 3, stones, error)) << error;
    return stones;
}

// The brain ('x', to move) answers the position; the square at (x, y) of the
// grid is the one in question: the reply under the rule is that square or is
// not, and under freestyle it is (so the case shows what the rule changed).
struct RuleCase {
    const char* what;
    Rule rule;
    const char* diagram;  // its first cell on (3, 3)
    int x, y;
    bool played;          // under the rule
    bool freestylePlays;  // whether the freestyle brain takes the square
};

const RuleCase CASES[] = {
    // Black (the brain: as many stones as white, and the move): a double three.
    {"renju black's double three", Rule::RENJU, R"(
        . . . . . . .
        . . . . x . .
        . . . . x . .
        . . x x . . .
        . . . . . . .
        o . . o . . o
        o . . . . . .)",
     7, 6, false, true},
    {"renju black's double four", Rule::RENJU, R"(
        . . . . x . .
        . . . . x . .
        . . . . x . .
        . x x x . . .
        . . . . . . .
        o . o . o . o
        o . . . o . .)",
     7, 6, false, true},
    {"renju black's overline", Rule::RENJU, R"(
        x x . x x x .
        . . . . . . .
        o . o . o . o
        o . . . . . .)",
     5, 3, false, true},
    {"standard's six is no win", Rule::STANDARD, R"(
        x x . x x x .
        . . . . . . .
        o . o . o . o
        o . . . . . .)",
     5, 3, false, true},
    // Both ends of the five would stand against white's stones.
    {"caro's five closed at both ends is no win", Rule::CARO, R"(
        o x x x x . o
        . . . . . . .
        . o . o . o .
        o . . . o . .)",
     8, 3, false, true},
    {"caro's five closed at one end wins", Rule::CARO, R"(
        o x x x x . .
        . . . . . . .
        . o . o . o .
        o . . . o . .)",
     8, 3, true, true},
    {"standard's exactly five wins", Rule::STANDARD, R"(
        o x x x x . .
        . . . . . .
        o . o . o o
        o o . o . .)",
     8, 3, true, true},
    // White (the brain: a stone fewer than black) wins with six in renju.
    {"renju white's overline wins", Rule::RENJU, R"(
        x x . x x x .
        . . . . . . .
        o . o . o o .
        o o . o . o o)",
     5, 3, true, true},
    // Black's four must be blocked: it makes exactly five.
    {"renju white blocks black's four", Rule::RENJU, R"(
        x o o o o . .
        . . . . . . .
        . x . x . . .
        o . . . . x .)",
     8, 3, true, true},
};

TEST_F(ProRulesTest, TheRuleDecidesWhatTheFreestyleSearchWouldPlay) {
    for (const RuleCase& c : CASES) {
        SCOPED_TRACE(c.what);
        const std::vector<Stone> stones = stonesOf(c.diagram);
        for (Rule rule : {Rule::FREESTYLE, c.rule}) {
            ProBrain brain;
            brain.nodeCap = 20000;
            brain.tableBytesCap = 1 << 20;
            brain.setRule(rule);
            const int reply = brain.setupBoard(stones);
            const bool played = reply == proSquareOf(c.x, c.y);
            EXPECT_EQ(played, rule == Rule::FREESTYLE ? c.freestylePlays : c.played)
                << ruleName(rule) << " answered " << proColumnOf(reply) << "," << proRowOf(reply);
        }
    }
    // The search itself keeps off the banned squares: the brain's last check
    // never had to step in (it would say so in the error log).
    EXPECT_FALSE(std::filesystem::exists(dir.file(ERROR_LOG_NAME)));
}

TEST_F(ProRulesTest, RenjuListsBlacksForbiddenSquaresWhoeverIsToMove) {
    // A double three at (7, 5) for the side with the 'x' stones. With as many
    // stones a side, black is the side to move (the brain after BOARD or
    // yxboard); with one more, black is that side.
    const std::vector<Stone> stones = stonesOf(R"(
        . . . . x . .
        . . . . x . .
        . . x x . . .
        . . . . . . .
        o . . o . . o
        o . . . . . .)");
    ProBrain brain;
    brain.setRule(Rule::RENJU);
    brain.setPosition(stones);
    EXPECT_EQ(brain.forbiddenSquares(), std::vector<int>{proSquareOf(7, 5)});
    // The same stones with the brain's as 'o': the brain to move is black, and
    // has no forbidden square; one of its stones taken back, it is to move
    // again with a stone fewer, so the opponent is black and the square is its.
    std::vector<Stone> swapped = stones;
    for (Stone& s : swapped)
        s.player = 1 - s.player;
    brain.setPosition(swapped);
    EXPECT_TRUE(brain.forbiddenSquares().empty());
    ASSERT_TRUE(brain.takeBack(proSquareOf(9, 7)));
    EXPECT_EQ(brain.forbiddenSquares(), std::vector<int>{proSquareOf(7, 5)});
    // No other rule forbids anything.
    for (Rule rule : {Rule::FREESTYLE, Rule::STANDARD, Rule::CARO}) {
        brain.setRule(rule);
        brain.setPosition(stones);
        EXPECT_TRUE(brain.forbiddenSquares().empty()) << ruleName(rule);
    }
}

} // namespace
} // namespace kelmo
