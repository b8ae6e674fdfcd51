// The pro search's move picker: which moves a node looks at and in what order, handed out one at a time.
// Its stages: the forced replies (a five to block; the defences against a threat of the opponent's, which
// the shapes show or, near the root, the threat search finds behind a pass), or else the table's move, the
// killers, where asked the counter move, and the best squares by shape value and history. Beside it the
// history it reads: two killers per ply, a counter move per (player, opponent's square) and a counter per
// (player, square), with their update on a cutoff.
#pragma once

#include <cstdint>

#include "alphabeta/pro_params.h"
#include "board/shape_board.h"
#include "threat/threat_search.h"

namespace kelmo {

constexpr int MAX_PLY = 96;          // forced replies extend lines past the nominal depth; this bounds them
constexpr int MAX_MOVES = 64;        // moves looked at per node; the picker keeps the best that fit

// A sorted list of the best few squares: keys descending, ties in arrival order.
struct TopList {
    int capacity;
    int count = 0;
    int square[MAX_MOVES];
    int key[MAX_MOVES];

    explicit TopList(int cap) : capacity(cap < MAX_MOVES ? cap : MAX_MOVES) {}

    void offer(int s, int k) {
        if (count == capacity && k <= key[count - 1])
            return;
        int i = count < capacity ? count++ : count - 1;
        while (i > 0 && key[i - 1] < k) {
            key[i] = key[i - 1];
            square[i] = square[i - 1];
            --i;
        }
        key[i] = k;
        square[i] = s;
    }
};

// Killers, counter moves and history: what refuted quiet moves elsewhere in the tree, to try such moves early.
class History {
public:
    void clear();
    void clearKillers();
    bool isKiller(int ply, int square) const { return killers_[ply][0] == square || killers_[ply][1] == square; }
    int killer(int ply, int k) const { return killers_[ply][k]; }
    // The ordering bonus of a square for the player.
    int bonus(int player, int square, const SearchParams& params) const {
        const int shifted = counters_[player][square] >> params.historyShift;
        return shifted < params.historyCap ? shifted : params.historyCap;
    }
    // The player's last refutation of the opponent's move to `previous` (-1 for none, or no move before).
    int counterMove(int player, int previous) const { return previous >= 0 ? counterMoves_[player][previous] : -1; }
    // A move that was not forced made a cutoff at depth, the opponent's last move having been `previous`
    // (-1 for none).
    void cutoff(int ply, int player, int square, int previous, int depth, const SearchParams& params);

private:
    int killers_[MAX_PLY][2];
    std::int16_t counterMoves_[PLAYER_NB][PRO_SQUARE_NB];
    int counters_[PLAYER_NB][PRO_SQUARE_NB];
};

class MovePicker {
public:
    // The moves of a node for the side to move on board, into out (room for MAX_MOVES). threatNodes is the
    // budget of the threat search for the opponent's fours behind a pass, 0 where the node does not ask.
    // learnedOrder: the learned ordering values the move values add (moveValue), or null.
    MovePicker(ShapeBoard& board, ThreatSearch& threats, const History& history, const ProParams& params,
               const PatternValue* learnedOrder, int ply, int ttMove, std::uint64_t threatNodes, int* out);

    // How many moves the node has: the search needs it before the first (a single reply costs no depth, and a
    // loss is proven only when every move was tried).
    int count() const { return count_; }
    // The moves are only the replies to a threat: every other move loses.
    bool forced() const { return forced_; }
    // The threat search ran for this node (its nodes are to be counted).
    bool searchedThreats() const { return searchedThreats_; }
    // The next move, -1 after the last.
    int next() { return next_ < count_ ? out_[next_++] : -1; }

private:
    int forcedReplies(std::uint64_t threatNodes);
    int defences(int* out, int capacity) const;
    void orderByValue();
    void bestSquares(int ply, int ttMove);

    ShapeBoard& board_;
    ThreatSearch& threats_;
    const History& history_;
    const ProParams& params_;
    const PatternValue* learnedOrder_;
    int* out_;
    int count_ = 0;
    int next_ = 0;
    bool forced_ = false;
    bool searchedThreats_ = false;
};

} // namespace kelmo
