// The pro search's root moves: the list the deepening loop searches, in its order, and what the root's
// safety check says of a move.
#pragma once

#include "alphabeta/move_picker.h"

namespace kelmo {

// What the opponent has after a root move, as far as the threat search can tell within its budget.
enum class RootLoss {
    UNCHECKED = -1,  // the clock left no time to look: counts as safe
    NONE = 0,        // no forced five found
    BY_THREES = 1,   // a VCT
    BY_FOURS = 2,    // a VCF
};

struct RootMove {
    int square;
    int score;
};

class RootMoves {
public:
    static constexpr int CAPACITY = MAX_MOVES * 2;

    void clear() { count_ = 0; }
    int size() const { return count_; }
    bool full() const { return count_ == CAPACITY; }
    RootMove& operator[](int i) { return moves_[i]; }
    const RootMove& operator[](int i) const { return moves_[i]; }
    void add(int square) { moves_[count_++] = {square, 0}; }
    bool contains(int square) const {
        for (int i = 0; i < count_; ++i)
            if (moves_[i].square == square)
                return true;
        return false;
    }
    // The move at index leads; the ones before it move down one, the rest keep their places.
    void promote(int index) {
        const RootMove lead = moves_[index];
        for (int j = index; j > 0; --j)
            moves_[j] = moves_[j - 1];
        moves_[0] = lead;
    }
    // Keeps the moves for which keep(index) holds, in their order.
    template <class Keep>
    void keepIf(Keep&& keep) {
        int kept = 0;
        for (int i = 0; i < count_; ++i)
            if (keep(i))
                moves_[kept++] = moves_[i];
        count_ = kept;
    }

private:
    RootMove moves_[CAPACITY];
    int count_ = 0;
};

} // namespace kelmo
