// The move picker's stages and the history's update. The stages are gathered when the picker is made, as
// the search needs the node's move count before its first move; the list then is handed out in order.
#include "alphabeta/move_picker.h"

#include <algorithm>

#include "alphabeta/evaluation.h"

namespace kelmo {

namespace {

// Moves `move` to position `from` of list[from, n) when it is there, keeping the others' order; true if it
// was.
bool bringToFront(int* list, int n, int move, int from = 0) {
    for (int i = from; i < n; ++i)
        if (list[i] == move) {
            for (int j = i; j > from; --j)
                list[j] = list[j - 1];
            list[from] = move;
            return true;
        }
    return false;
}

} // namespace

void History::clear() {
    std::fill(&counters_[0][0], &counters_[0][0] + PLAYER_NB * PRO_SQUARE_NB, 0);
    std::fill(&counterMoves_[0][0], &counterMoves_[0][0] + PLAYER_NB * PRO_SQUARE_NB, std::int16_t{-1});
    clearKillers();
}

void History::clearKillers() { std::fill(&killers_[0][0], &killers_[0][0] + MAX_PLY * 2, -1); }

void History::cutoff(int ply, int player, int square, int previous, int depth, const SearchParams& params) {
    if (killers_[ply][0] != square) {
        killers_[ply][1] = killers_[ply][0];
        killers_[ply][0] = square;
    }
    if (previous >= 0)
        counterMoves_[player][previous] = static_cast<std::int16_t>(square);
    int& h = counters_[player][square];
    h += depth * depth;
    if (h > params.historyLimit)
        for (int p = 0; p < PLAYER_NB; ++p)
            for (int& v : counters_[p])
                v /= 2;
}

MovePicker::MovePicker(ShapeBoard& board, ThreatSearch& threats, const History& history, const ProParams& params,
                       const PatternValue* learnedOrder, int ply, int ttMove, std::uint64_t threatNodes, int* out)
    : board_(board), threats_(threats), history_(history), params_(params), learnedOrder_(learnedOrder), out_(out) {
    const int other = 1 - board_.sideToMove();
    // A five of the opponent's to block: the one move (two of them lose anyway; the search sees that).
    if (board_.count(other, SHAPE_FIVE) > 0) {
        forced_ = true;
        out_[0] = board_.squares(other, SHAPE_FIVE)[0];
        count_ = 1;
        return;
    }
    count_ = forcedReplies(threatNodes);
    if (!forced_) {
        bestSquares(ply, ttMove);
        return;
    }
    if (count_ == 0) {
        // Nothing answers every threat: one move is enough for the search to see the loss.
        TopList top(1);
        for (std::int16_t s : board_.inPlay())
            top.offer(s, moveValue(board_, s, params_.order, learnedOrder_));
        if (top.count > 0) {
            out_[0] = top.square[0];
            count_ = 1;
        }
        return;
    }
    orderByValue();
    if (ttMove >= 0)
        bringToFront(out_, count_, ttMove);
}

// The answers to a threat of the opponent's, when it has one: the shapes show a win in its next move, or,
// near the root, the threat search finds continuous fours behind a pass that no single shape shows.
int MovePicker::forcedReplies(std::uint64_t threatNodes) {
    const int other = 1 - board_.sideToMove();
    if (board_.count(other, SHAPE_OPEN_FOUR) + board_.count(other, SHAPE_FOUR_FOUR) +
            board_.count(other, SHAPE_FOUR_THREE) > 0) {
        forced_ = true;
        return defences(out_, MAX_MOVES);
    }
    if (threatNodes == 0)
        return 0;
    int found[MAX_MOVES];
    const int count = threats_.opponentThreat(board_, false, threatNodes, found, MAX_MOVES);
    searchedThreats_ = true;
    if (count == 0)
        return 0;
    forced_ = true;
    std::copy(found, found + count, out_);
    return count;
}

// The squares that answer the opponent's threats of a win in its next move (an open four, a double four or
// a four-three to be made): those near every threat square along its lines, where a stone can spoil them
// all, and the side to move's own fours, which gain a move. The search tries each; the rest lose.
int MovePicker::defences(int* out, int capacity) const {
    const int me = board_.sideToMove();
    std::int16_t blocks[PRO_SQUARE_NB];
    const int blockCount = threatBlocks(board_, 1 - me, blocks, Threats::ANY_FOUR_THREE);
    int n = 0;
    bool listed[PRO_SQUARE_NB] = {};
    auto add = [&](int s) {
        if (n < capacity && !listed[s]) {
            listed[s] = true;
            out[n++] = s;
        }
    };
    for (int i = 0; i < blockCount; ++i)
        add(blocks[i]);
    for (int sh = SHAPE_FOUR; sh < SHAPE_FIVE; ++sh)
        for (std::int16_t s : board_.squares(me, static_cast<Shape>(sh)))
            add(s);
    return n;
}

// The forced replies ordered as any other moves.
void MovePicker::orderByValue() {
    TopList top(count_);
    for (int i = 0; i < count_; ++i)
        top.offer(out_[i], moveValue(board_, out_[i], params_.order, learnedOrder_));
    for (int i = 0; i < count_; ++i)
        out_[i] = top.square[i];
}

// No threat to answer: the table's move, the killers among the best squares, then the rest of the best
// squares by shape value and history.
void MovePicker::bestSquares(int ply, int ttMove) {
    const int me = board_.sideToMove();
    const SearchParams& search = params_.search;
    TopList top(ply < WIDTH_PLIES ? search.widthByPly[ply] : search.widthBeyond);
    for (std::int16_t s : board_.inPlay())
        top.offer(s, moveValue(board_, s, params_.order, learnedOrder_) + history_.bonus(me, s, search));
    int n = top.count;
    std::copy(top.square, top.square + n, out_);
    // The transposition table's move is worth looking at even when the shapes rank it lower.
    if (ttMove >= 0 && board_.isEmpty(ttMove) && !bringToFront(out_, n, ttMove) && n < MAX_MOVES) {
        for (int j = n; j > 0; --j)
            out_[j] = out_[j - 1];
        out_[0] = ttMove;
        ++n;
    }
    int front = ttMove >= 0 && n > 0 && out_[0] == ttMove ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        const int killer = history_.killer(ply, k);
        if (killer >= 0 && killer != ttMove && bringToFront(out_, n, killer, front))
            ++front;
    }
    // The counter move only from among the best squares: a refutation of the same move elsewhere in the
    // tree, where the square may no longer be worth a look.
    if (search.counterMove) {
        const int counter = history_.counterMove(me, board_.lastMove());
        if (counter >= 0 && counter != ttMove && !history_.isKiller(ply, counter))
            bringToFront(out_, n, counter, front);
    }
    count_ = n;
}

} // namespace kelmo
