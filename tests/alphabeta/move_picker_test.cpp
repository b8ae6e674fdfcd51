// The move picker's quiet stages: where the counter move goes among the best squares, beside the table's move
// and the killers, and that it follows the opponent's last move only.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "alphabeta/move_picker.h"
#include "alphabeta/pro_params.h"
#include "board/shape_board.h"
#include "threat/threat_search.h"

namespace kelmo {
namespace {

// A quiet opening: four stones in the middle, player 0 to move, player 1's stone at (11, 10) the last one.
std::vector<Stone> quietStones() {
    return {{proSquareOf(10, 10), 0}, {proSquareOf(9, 11), 1}, {proSquareOf(10, 9), 0}, {proSquareOf(11, 10), 1}};
}

std::vector<int> picked(ShapeBoard& board, const History& history, const ProParams& params, int ply, int ttMove) {
    ThreatSearch threats(std::size_t{1} << 20);
    int out[MAX_MOVES];
    MovePicker picker(board, threats, history, params, nullptr, ply, ttMove, 0, out);
    std::vector<int> moves;
    for (int m = picker.next(); m >= 0; m = picker.next())
        moves.push_back(m);
    return moves;
}

int indexOf(const std::vector<int>& moves, int square) {
    const auto it = std::find(moves.begin(), moves.end(), square);
    return it == moves.end() ? -1 : static_cast<int>(it - moves.begin());
}

TEST(MovePickerCounterMove, ComesRightAfterTheTableMoveAndTheKillersOnlyAgainstItsMove) {
    constexpr int PLY = 2;
    ShapeBoard board;
    board.setUp(quietStones(), 0);
    ProParams plain;
    ProParams withCounter;
    withCounter.search.counterMove = 1;
    History empty;
    empty.clear();
    const std::vector<int> order = picked(board, empty, plain, PLY, -1);
    ASSERT_GE(order.size(), 6u);
    // The refutations are squares the shapes rank low among the best ones, so a move forward shows.
    const int counter = order[5];
    const int killer = order[4];
    const int ttMove = order[3];
    const int last = board.lastMove();
    const int elsewhere = proSquareOf(3, 3);

    struct Case {
        const char* name;
        int counterAfter;  // the opponent's move the counter move refuted
        bool killerToo;    // a killer at this ply besides
        int tableMove;
        bool on;
        int expectedIndex;
    };
    const Case cases[] = {
        {"off, the shapes' order stays", last, false, -1, false, 5},
        {"against the last move, first", last, false, -1, true, 0},
        {"after the table's move", last, false, ttMove, true, 1},
        {"after the table's move and a killer", last, true, ttMove, true, 2},
        {"against another move, the shapes' order", elsewhere, false, -1, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History history;
        history.clear();
        // Cutoffs at another ply leave the killers of PLY alone; the counter move is per player, not per ply.
        history.cutoff(PLY + 1, board.sideToMove(), counter, c.counterAfter, 1, plain.search);
        if (c.killerToo)
            history.cutoff(PLY, board.sideToMove(), killer, -1, 1, plain.search);
        const std::vector<int> moves = picked(board, history, c.on ? withCounter : plain, PLY, c.tableMove);
        EXPECT_EQ(indexOf(moves, counter), c.expectedIndex);
        EXPECT_EQ(moves.size(), order.size());
        if (c.tableMove >= 0) {
            EXPECT_EQ(moves[0], c.tableMove);
        }
        if (c.killerToo) {
            EXPECT_EQ(moves[1], killer);
        }
    }
}

TEST(MovePickerCounterMove, TheOtherPlayersRefutationIsNotItsCounterMove) {
    ShapeBoard board;
    board.setUp(quietStones(), 0);
    ProParams params;
    params.search.counterMove = 1;
    History history;
    history.clear();
    const int last = board.lastMove();
    const int square = proSquareOf(12, 12);
    history.cutoff(5, 1 - board.sideToMove(), square, last, 1, params.search);
    EXPECT_EQ(history.counterMove(1 - board.sideToMove(), last), square);
    EXPECT_EQ(history.counterMove(board.sideToMove(), last), -1);
    EXPECT_EQ(history.counterMove(board.sideToMove(), -1), -1);
}

} // namespace
} // namespace kelmo
