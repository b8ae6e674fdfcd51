// The referee's rules on small diagrams: which rule each INFO value plays, moves read
// on every board size, what wins under freestyle, standard, renju and caro, and the
// renju squares forbidden to black, with the cases that tell a real three from a
// false one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "referee_rules.h"
#include "rule_diagram.h"
#include "support/renju_cases.h"

namespace kelmo {
namespace {

using referee::Colour;
using referee::Rule;
using referee::Verdict;
using test::renjuCases;
using test::RenjuCase;
using test::ruleDiagram;

TEST(RefereeRules, InfoValuesMapToTheNearestRuleRenjuBitsFirst) {
    const struct {
        long long value;
        Rule rule;
    } cases[] = {
        {0, Rule::Freestyle}, {1, Rule::Standard}, {2, Rule::Renju},     {3, Rule::Renju},
        {4, Rule::Renju},     {5, Rule::Renju},    {6, Rule::Renju},     {7, Rule::Renju},
        {8, Rule::Caro},      {9, Rule::Standard}, {10, Rule::Renju},    {12, Rule::Renju},
        {13, Rule::Renju},    {15, Rule::Renju},   {16, Rule::Freestyle}, {17, Rule::Standard},
        {24, Rule::Caro},     {25, Rule::Standard}, {32 + 4, Rule::Renju}, {1LL << 40, Rule::Freestyle},
        {-1, Rule::Freestyle}, {-4, Rule::Freestyle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referee::ruleFromInfo(c.value), c.rule)
            << "INFO rule " << c.value << " plays " << referee::ruleName(referee::ruleFromInfo(c.value));
}

// Moves are read as "x,y" with each coordinate in [0, size) and become y * size + x; for example
// "14,3" on 15 gives 3 * 15 + 14 = 59. A negative number, a missing second number, or any trailing
// character such as a blank is refused. Board sizes from 10 to 22 are the only ones built.
TEST(RefereeRules, MovesAreReadAgainstTheBoardSizeAndBoardsOutsideTenToTwentyTwoRefused) {
    const struct {
        const char* text;
        int size;
        int square;  // -1: refused
    } cases[] = {
        {"9,9", 10, 99},    {"10,0", 10, -1},  {"0,10", 10, -1}, {"14,3", 15, 3 * 15 + 14},
        {"15,3", 15, -1},   {"21,21", 22, 21 * 22 + 21},         {"22,0", 22, -1},
        {"-1,2", 15, -1},   {"3,4 ", 15, -1},  {"3,4x", 15, -1}, {"3", 15, -1},
    };
    for (const auto& c : cases) {
        // The out value is compared only after a successful read, so nothing here fixes what a
        // refused read leaves in it.
        int square = -1;
        const bool read = referee::parseMoveSquare(c.text, c.size, square);
        EXPECT_EQ(read, c.square >= 0) << '"' << c.text << "\" on " << c.size;
        if (read) {
            EXPECT_EQ(square, c.square) << '"' << c.text << "\" on " << c.size;
        }
    }
    // The reading on the tools' whole grid is the same as asking for its size.
    int square = -1;
    // The overload without a size reads against referee::GRID. Accepting "21,2" and refusing
    // "22,2" puts its edge at 22 columns.
    ASSERT_TRUE(referee::parseMoveSquare("19,2", square));
    EXPECT_EQ(square, 2 * referee::GRID + 19);
    ASSERT_TRUE(referee::parseMoveSquare("21,2", square));
    EXPECT_EQ(square, 2 * referee::GRID + 21);
    EXPECT_FALSE(referee::parseMoveSquare("22,2", square));

    // Sizes 9 and 23, just outside the range, throw, as do the nonsense sizes 0 and -15.
    for (int size : {9, 23, 0, -15})
        EXPECT_THROW(referee::Board{size}, std::invalid_argument) << size;
    // The two edge sizes build boards of 100 and 484 squares.
    for (int size : {10, 22})
        EXPECT_EQ(referee::Board(size).squares(), size * size);
}

// One move: `mover` plays the '*' square of the diagram, set up at (x, y) on a
// size x size board, and the referee's verdict is expected.
struct MoveCase {
    const char* what;
    Rule rule;
    Colour mover;
    const char* diagram;
    Verdict verdict;
    // The default 15 x 15 board with origin (4, 4) keeps one-line diagrams in row 4, clear of
    // every edge, unless a case says otherwise.
    int size = 15;
    int x = 4, y = 4;
};

// Each case is checked three ways. judgeMove must return the expected verdict. isLegalMove must
// accept exactly the Win and Play verdicts. wins, asked with the stone already placed, must agree
// with the Win verdict.
void checkMoves(const std::vector<MoveCase>& cases) {
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(referee::ruleName(c.rule)) + ": " + c.what);
        const auto d = ruleDiagram(c.size, c.diagram, c.x, c.y);
        // A diagram without '*' leaves marked at -1. The failed ASSERT returns from checkMoves, so
        // the cases after it are not run.
        ASSERT_GE(d.marked, 0);
        const Verdict v = referee::judgeMove(d.board, c.rule, c.mover, d.marked);
        EXPECT_EQ(v, c.verdict) << "got " << referee::verdictName(v) << "\n" << test::diagramText(d.board);
        EXPECT_EQ(referee::isLegalMove(d.board, c.rule, c.mover, d.marked),
                  c.verdict == Verdict::Win || c.verdict == Verdict::Play);
        // The stone on the board, asked after the fact, wins exactly when the move did.
        auto after = d.board;
        after.set(d.marked, c.mover);
        // A forbidden black six in renju must not count as a win afterwards either.
        EXPECT_EQ(referee::wins(after, c.rule, d.marked), c.verdict == Verdict::Win);
    }
}

// Under freestyle, five or more in one unbroken line wins in each of the four directions. A gap or
// an opponent's stone breaks the line.
TEST(RefereeRules, FreestyleFiveOrMoreWinsOnEveryLine) {
    checkMoves({
        {"five in a row", Rule::Freestyle, Colour::Black, "X X * X X", Verdict::Win},
        {"six in a row", Rule::Freestyle, Colour::Black, "X X * X X X", Verdict::Win},
        {"four", Rule::Freestyle, Colour::White, "O O * O .", Verdict::Play},
        {"a gap is no five", Rule::Freestyle, Colour::Black, "X X * . X X", Verdict::Play},
        {"blocked at both ends", Rule::Freestyle, Colour::White, "X O O * O O X", Verdict::Win},
        {"five down a column", Rule::Freestyle, Colour::White, "O\nO\n*\nO\nO", Verdict::Win},
        {"five on the diagonal", Rule::Freestyle, Colour::Black, R"(
            X . . . .
            . X . . .
            . . * . .
            . . . X .
            . . . . X)",
         Verdict::Win},
        {"five on the anti-diagonal", Rule::Freestyle, Colour::Black, R"(
            . . . . X
            . . . X .
            . . * . .
            . X . . .
            X . . . .)",
         Verdict::Win},
        {"the opponent's stone breaks the row", Rule::Freestyle, Colour::Black, "X X * O X X", Verdict::Play},
        {"five at the far corner of the smallest board", Rule::Freestyle, Colour::White, R"(
            O . . . .
            . O . . .
            . . O . .
            . . . O .
            . . . . *)",
         Verdict::Win, 10, 5, 5},
    });
}

// An overline of six or seven is only Play for either colour. In the last case the row of six does
// not stop the exact five in the column from winning.
TEST(RefereeRules, StandardOnlyExactlyFiveWinsForBothPlayers) {
    checkMoves({
        {"black five", Rule::Standard, Colour::Black, "X X * X X", Verdict::Win},
        {"white five", Rule::Standard, Colour::White, "O O * O O", Verdict::Win},
        {"black six", Rule::Standard, Colour::Black, "X X * X X X", Verdict::Play},
        {"white six", Rule::Standard, Colour::White, "O * O O O O", Verdict::Play},
        {"seven joined by the stone", Rule::Standard, Colour::White, "O O O * O O O", Verdict::Play},
        {"blocked at both ends still wins", Rule::Standard, Colour::Black, "O X X * X X O", Verdict::Win},
        {"six in the row and five in the column", Rule::Standard, Colour::White, R"(
            . . O . . .
            . . O . . .
            O O * O O O
            . . O . . .
            . . O . . .)",
         Verdict::Win},
    });
}

// A white six wins, but a black six is Forbidden. When the same black stone also makes an exact
// five in another line, the five wins.
TEST(RefereeRules, RenjuBlackNeedsExactlyFiveWhiteFiveOrMore) {
    checkMoves({
        {"black five", Rule::Renju, Colour::Black, "X X * X X", Verdict::Win},
        {"white five", Rule::Renju, Colour::White, "O O * O O", Verdict::Win},
        {"white six", Rule::Renju, Colour::White, "O O * O O O", Verdict::Win},
        {"black six is forbidden", Rule::Renju, Colour::Black, "X X * X X X", Verdict::Forbidden},
        {"black six beside a five wins", Rule::Renju, Colour::Black, R"(
            . . X . .
            . . X . .
            X X * X X
            . . X . .
            . . X . .
            . . X . .)",
         Verdict::Win},
    });
}

// Under caro an exact five wins unless the opponent's stones sit on both of its ends. An empty
// square between the five and the opponent's stone leaves that end open.
TEST(RefereeRules, CaroExactlyFiveWinsUnlessTheOpponentClosesBothEnds) {
    checkMoves({
        {"open five", Rule::Caro, Colour::Black, ". X X * X X .", Verdict::Win},
        {"closed at one end", Rule::Caro, Colour::Black, "O X X * X X .", Verdict::Win},
        {"closed at both ends", Rule::Caro, Colour::Black, "O X X * X X O", Verdict::Play},
        {"white closed at both ends", Rule::Caro, Colour::White, "X O * O O O X", Verdict::Play},
        {"a gap before the closing stone", Rule::Caro, Colour::Black, "O X X * X X . O", Verdict::Win},
        {"six", Rule::Caro, Colour::Black, ". X X * X X X .", Verdict::Play},
        // Only the opponent's stones close a five, not the board's edge.
        {"left edge and a stone", Rule::Caro, Colour::Black, "X X * X X O", Verdict::Win, 10, 0, 3},
        {"right edge and a stone", Rule::Caro, Colour::White, "X O O * O O", Verdict::Win, 10, 4, 3},
        {"top edge and a stone", Rule::Caro, Colour::Black, "X\nX\n*\nX\nX\nO", Verdict::Win, 10, 7, 0},
        {"closed on the diagonal", Rule::Caro, Colour::White, R"(
            X . . . . . .
            . O . . . . .
            . . O . . . .
            . . . * . . .
            . . . . O . .
            . . . . . O .
            . . . . . . X)",
         Verdict::Play, 15, 2, 2},
        {"closed on the anti-diagonal", Rule::Caro, Colour::Black, R"(
            . . . . . . O
            . . . . . X .
            . . . . X . .
            . . . * . . .
            . . X . . . .
            . X . . . . .
            O . . . . . .)",
         Verdict::Play, 15, 2, 2},
        {"closed in the row, open in the column", Rule::Caro, Colour::Black, R"(
            . . . X . . .
            . . . X . . .
            O X X * X X O
            . . . X . . .
            . . . X . . .)",
         Verdict::Win},
    });
}

// The stones sit on squares 0 and 1 of a 10 x 10 board. Squares -1 and 100 lie outside 0..99, and
// 99 is empty, so each rule and colour gets the same three verdicts.
TEST(RefereeRules, MovesOffTheBoardOrOnAStoneAreNoMoves) {
    const auto d = ruleDiagram(10, "X O");
    for (Rule rule : {Rule::Freestyle, Rule::Standard, Rule::Renju, Rule::Caro}) {
        for (Colour mover : {Colour::Black, Colour::White}) {
            EXPECT_EQ(referee::judgeMove(d.board, rule, mover, -1), Verdict::OffBoard);
            EXPECT_EQ(referee::judgeMove(d.board, rule, mover, 100), Verdict::OffBoard);
            EXPECT_EQ(referee::judgeMove(d.board, rule, mover, 0), Verdict::Taken);
            EXPECT_EQ(referee::judgeMove(d.board, rule, mover, 1), Verdict::Taken);
            EXPECT_EQ(referee::judgeMove(d.board, rule, mover, 99), Verdict::Play);
            EXPECT_FALSE(referee::isLegalMove(d.board, rule, mover, 100));
        }
    }
}

// For each shared renju case, black's verdict is checked. isForbidden must be true exactly for the
// Forbidden verdict, and the same square must never be Forbidden under the other three rules.
TEST(RefereeRules, RenjuForbidsBlackDoubleThreeDoubleFourAndOverlineUnlessFive) {
    for (const RenjuCase& c : renjuCases()) {
        SCOPED_TRACE(c.what);
        const auto d = ruleDiagram(15, c.diagram, c.x, c.y);
        ASSERT_GE(d.marked, 0);
        const Verdict v = referee::judgeMove(d.board, Rule::Renju, Colour::Black, d.marked);
        EXPECT_EQ(v, c.verdict) << "got " << referee::verdictName(v) << "\n" << test::diagramText(d.board);
        EXPECT_EQ(referee::isForbidden(d.board, Rule::Renju, Colour::Black, d.marked), c.verdict == Verdict::Forbidden);
        // Forbidden squares belong to renju's black alone.
        for (Rule rule : {Rule::Freestyle, Rule::Standard, Rule::Caro})
            EXPECT_NE(referee::judgeMove(d.board, rule, Colour::Black, d.marked), Verdict::Forbidden);
    }
}

// The shared black cases are replayed with the colours swapped. White is never forbidden on any of
// those squares or on the whole board, and its six in a row wins.
TEST(RefereeRules, RenjuWhiteIsNeverForbidden) {
    // Every black shape above, in white's stones: white may play each square, and
    // wins with the six as with the five.
    for (const RenjuCase& c : renjuCases()) {
        SCOPED_TRACE(c.what);
        const auto d = ruleDiagram(15, c.diagram, c.x, c.y);
        const auto board = test::swapColours(d.board);
        EXPECT_FALSE(referee::isForbidden(board, Rule::Renju, Colour::White, d.marked));
        EXPECT_TRUE(referee::forbiddenSquares(board, Rule::Renju, Colour::White).empty());
        EXPECT_TRUE(referee::isLegalMove(board, Rule::Renju, Colour::White, d.marked));
    }
    const auto six = ruleDiagram(15, "O O * O O O", 4, 4);
    EXPECT_EQ(referee::judgeMove(six.board, Rule::Renju, Colour::White, six.marked), Verdict::Win);
}

// The '#' squares are (3, 3), (11, 5) and (4, 7). Black on 11 in row 5 makes two fours:
// 8-10-11-12, completed by 9, and 10-11-12-14, completed by 13. Black on 4 in row 7 joins 1..3 and
// 5..6 into six. White's crossing at (11, 11) is not listed.
TEST(RefereeRules, RenjuListsExactlyTheForbiddenSquaresOfAWholeBoard) {
    // Top left, two twos crossing: only their crossing is a double three. Row 5, a
    // double four in one line. Row 7, an overline square. Row 11, a five square
    // (allowed) and a white cross of twos (white has none). The squares around each
    // shape make one three or one four at most.
    const auto d = ruleDiagram(15, R"(
        . . . . . . . . . . . . . . .
        . . . X . . . . . . . . . . .
        . . . X . . . . . . . . . . .
        . X X # . . . . . . . . . . .
        . . . . . . . . . . . . . . .
        . . . . . . . . X . X # X . X
        . . . . . . . . . . . . . . .
        . X X X # X X . . . . . . . .
        . . . . . . . . . . . . . . .
        . . . . . . . . . . . O . . .
        . . . . . . . . . . . O . . .
        . X X . X X . . . O O . . . .
        . . . . . . . . . . . . . . .
        . . . . . . . . . . . . . . .
        . . . . . . . . . . . . . . .)");
    // Exactly three marks guards against a mistyped '#' making the comparison below pass or fail
    // for the wrong reason.
    ASSERT_EQ(d.flagged.size(), 3u);
    // flagged is ascending, so the list must come back in square order: 48, 86, 109.
    EXPECT_EQ(referee::forbiddenSquares(d.board, Rule::Renju, Colour::Black), d.flagged);
    for (Rule rule : {Rule::Freestyle, Rule::Standard, Rule::Caro})
        EXPECT_TRUE(referee::forbiddenSquares(d.board, rule, Colour::Black).empty()) << referee::ruleName(rule);
    // Square (3, 11) is 11 * 15 + 3 = 168. Filling it joins 1, 2, 4 and 5 into an exact five,
    // which wins and is why it is missing from the forbidden list.
    EXPECT_EQ(referee::judgeMove(d.board, Rule::Renju, Colour::Black, d.board.square(3, 11)), Verdict::Win);
}

} // namespace
} // namespace kelmo
