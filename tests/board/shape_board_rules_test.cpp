// ShapeBoard under standard, renju and caro: a square's shape is a five exactly
// when the referee says the stone wins, on every empty square of random games of
// each rule and size, with stones taken back; the incremental classes agree with
// the cells read afresh; and lines the rule turns from a four into nothing (a
// six, a caro five closed at both ends) are classed so.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "apps/rule_diagram.h"
#include "board/shape_board.h"
#include "referee_rules.h"
#include "support/renju_cases.h"
#include "support/rule_pairs.h"

namespace kelmo {
namespace {

using referee::Colour;

// Black is player 0 on the engine's board.
Colour colourOf(int player) { return player == 0 ? Colour::Black : Colour::White; }

TEST(ShapeBoardRules, AFiveIsWhatTheRefereeCallsAWinOnRandomGames) {
    std::mt19937 random(7);
    auto board = std::make_unique<ShapeBoard>();
    for (const auto& r : test::RULE_PAIRS) {
        for (int size : {10, 15, 20, 21, 22}) {
            SCOPED_TRACE(std::string(ruleName(r.engine)) + " on " + std::to_string(size));
            board->resize(size);
            board->setRule(r.engine, 0);
            for (int game = 0; game < 4; ++game) {
                board->clear();
                referee::Board ref(size);
                const int spread = size / 3;
                for (int ply = 0; ply < 80; ++ply) {
                    if (board->historyLength() > 0 && random() % 5 == 0) {
                        const int last = board->lastMove();
                        board->undo();
                        ref.set(proColumnOf(last), proRowOf(last), Colour::None);
                    } else {
                        const int x = size / 2 - spread + static_cast<int>(random() % (2 * spread + 1));
                        const int y = size / 2 - spread + static_cast<int>(random() % (2 * spread + 1));
                        if (!board->isEmpty(proSquareOf(x, y)))
                            continue;
                        ref.set(x, y, colourOf(board->sideToMove()));
                        board->play(proSquareOf(x, y));
                    }
                    ASSERT_EQ(board->checkConsistency(), nullptr);
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x) {
                            if (!board->isEmpty(proSquareOf(x, y)))
                                continue;
                            for (int p = 0; p < PLAYER_NB; ++p) {
                                referee::Board after = ref;
                                after.set(x, y, colourOf(p));
                                ASSERT_EQ(board->shape(proSquareOf(x, y), p) == SHAPE_FIVE,
                                          referee::wins(after, r.referee, after.square(x, y)))
                                    << "player " << p << " at " << x << "," << y << "\n" << test::diagramText(ref);
                            }
                        }
                }
            }
        }
    }
}

// Dense random rows, where sixes, fives closed at both ends and fives against
// the edge come up far more often than in games: every empty square of the row
// for both players, against the referee.
TEST(ShapeBoardRules, AFiveIsWhatTheRefereeCallsAWinOnRandomRows) {
    std::mt19937 random(11);
    auto board = std::make_unique<ShapeBoard>();
    for (const auto& r : test::RULE_PAIRS) {
        SCOPED_TRACE(ruleName(r.engine));
        board->resize(15);
        board->setRule(r.engine, 1);
        for (int trial = 0; trial < 3000; ++trial) {
            referee::Board ref(15);
            std::vector<Stone> stones;
            for (int x = 0; x < 15; ++x) {
                const unsigned roll = random() % 8;  // mostly player 1's stones, some player 0's, some empty
                if (roll >= 2 && roll < 6)
                    stones.push_back({proSquareOf(x, 7), 1});
                else if (roll == 6)
                    stones.push_back({proSquareOf(x, 7), 0});
            }
            for (const Stone& st : stones)
                ref.set(proColumnOf(st.square), 7, st.player == 1 ? Colour::Black : Colour::White);
            board->setUp(stones, 0);
            for (int x = 0; x < 15; ++x) {
                if (!board->isEmpty(proSquareOf(x, 7)))
                    continue;
                for (int p = 0; p < PLAYER_NB; ++p) {
                    referee::Board after = ref;
                    after.set(x, 7, p == 1 ? Colour::Black : Colour::White);
                    ASSERT_EQ(board->shape(proSquareOf(x, 7), p) == SHAPE_FIVE, referee::wins(after, r.referee, after.square(x, 7)))
                        << "player " << p << " at " << x << "\n" << test::diagramText(ref);
                }
            }
        }
    }
}

// One row of a diagram set up from (originX, 3) with player 0's stones as 'X',
// and the class of the '*' square for player 0 along the row.
struct ClassCase {
    const char* what;
    Rule rule;
    const char* row;
    LineClass expected;
    int originX = 3;
};

TEST(ShapeBoardRules, TheRuleDecidesWhatALineCanBecome) {
    const ClassCase cases[] = {
        {"a six is no five under standard", Rule::STANDARD, "X X * X X X", LINE_DEAD},
        {"nor for renju's black", Rule::RENJU, "X X * X X X", LINE_DEAD},
        {"exactly five beside a gap and a stone", Rule::STANDARD, ". X X X X * . X", LINE_FIVE},
        {"freestyle's open four", Rule::FREESTYLE, ". X X * X . X", LINE_OPEN_FOUR},
        {"standard: the end beside a stone makes six, a four", Rule::STANDARD, ". X X * X . X", LINE_FOUR},
        {"caro: closed at both ends, no five", Rule::CARO, "O X X * X X O", LINE_DEAD},
        {"caro: a four that can only close at both ends", Rule::CARO, "O X X * X . O", LINE_DEAD},
        {"caro: the edge does not close a five", Rule::CARO, "X X * X . O", LINE_FOUR, 0},
        {"caro: one end open", Rule::CARO, "O X X * X . . O", LINE_FOUR},
    };
    auto board = std::make_unique<ShapeBoard>();
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto d = test::ruleDiagram(15, c.row, c.originX, 3);
        ASSERT_GE(d.marked, 0);
        board->resize(15);
        board->setRule(c.rule, 0);
        std::vector<Stone> stones;
        for (int s = 0; s < d.board.squares(); ++s)
            if (d.board.at(s) != Colour::None)
                stones.push_back({proSquareOf(s % 15, s / 15), d.board.at(s) == Colour::Black ? 0 : 1});
        board->setUp(stones, 0);
        const int square = proSquareOf(d.marked % 15, d.marked / 15);
        EXPECT_EQ(board->lineClass(square, 0, 0), c.expected) << "got " << int(board->lineClass(square, 0, 0));
    }
}

// Renju: black's shape on the '*' square of each renju case. A double four or a
// double three the referee forbids has no shape for black, so that no search
// plans on it; a five stays a five whatever else it makes, and white's shapes
// are freestyle's. (Overlines and the threes made false by a forbidden four
// square are the root's exact test's, not the board's: those cases are left out.)
TEST(ShapeBoardRules, RenjuBlacksDoubleFoursAndThreesHaveNoShape) {
    const struct {
        const char* what;  // the renju case
        bool noShape;
    } expected[] = {
        {"double three", true},
        {"a three closed at one end is no three", false},
        {"split three and three", true},
        {"four and three", false},
        {"a straight four is a single four", false},
        {"double four across two lines", true},
        {"double four in one line, X.XXX.X", true},
        {"double four in one line, XXX.X.XXX", true},
        {"double four in one line, XX.XX.XX", true},
        {"five that is also a double four", false},
    };
    auto board = std::make_unique<ShapeBoard>();
    board->resize(15);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.what);
        const test::RenjuCase* found = nullptr;
        for (const test::RenjuCase& c : test::renjuCases())
            if (std::string(c.what) == e.what)
                found = &c;
        ASSERT_NE(found, nullptr);
        const auto d = test::ruleDiagram(15, found->diagram, found->x, found->y);
        std::vector<Stone> stones;
        for (int s = 0; s < d.board.squares(); ++s)
            if (d.board.at(s) != Colour::None)
                stones.push_back({proSquareOf(s % 15, s / 15), d.board.at(s) == Colour::Black ? 0 : 1});
        const int square = proSquareOf(d.marked % 15, d.marked / 15);
        for (int black : {0, 1}) {
            // The same stones with black as either player: only black's shapes change.
            std::vector<Stone> coloured = stones;
            for (Stone& st : coloured)
                st.player = st.player == 0 ? black : 1 - black;
            board->setRule(Rule::RENJU, black);
            board->setUp(coloured, black);
            ASSERT_EQ(board->checkConsistency(), nullptr);
            const Shape shape = board->shape(square, black);
            EXPECT_EQ(shape == SHAPE_NONE, e.noShape) << "black is player " << black << ", shape " << int(shape);
            if (found->verdict == referee::Verdict::Win) {
                EXPECT_EQ(shape, SHAPE_FIVE);
            }
            // White with black's stones plays freestyle's shapes, fives of six included.
            board->setRule(Rule::RENJU, 1 - black);
            board->setUp(coloured, black);
            EXPECT_NE(board->shape(square, black), SHAPE_NONE) << "as white";
        }
    }
}

} // namespace
} // namespace kelmo
