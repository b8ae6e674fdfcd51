// The rules the pro brain plays besides freestyle, on a plain grid of stones:
// which rule an `INFO rule` value asks for, whether a stone wins under it, and
// which squares renju forbids black. Slow and plain (a walk along each line per
// question): the brain asks it a few hundred times a move, at the root, never
// inside the search.
#pragma once

#include <array>
#include <cstdint>

#include "board/pro_grid.h"

namespace kelmo {

enum class Rule : std::uint8_t {
    FREESTYLE,  // five or more in a row wins
    STANDARD,   // exactly five wins, for both players
    RENJU,      // black: exactly five, and no double three, double four or overline; white: five or more
    CARO,       // exactly five, unless the opponent's stones stand at both of its ends
};

// The rule an `INFO rule` value plays, and whether the value names it exactly
// (0, 1, 2, 4 or 8): any other is played as the nearest, read bit by bit in the
// order renju (4, or 2, the number analysis GUIs send for renju), standard (1),
// caro (8). A negative value names no rule: freestyle.
struct RuleChoice {
    Rule rule = Rule::FREESTYLE;
    bool exact = true;
};
RuleChoice ruleOfInfo(std::int64_t value);
const char* ruleName(Rule rule);

// Stones on an N x N board in the grid's top-left corner (squares as pro_grid.h
// numbers them), with the rule and the player who moved first (black).
class RuleBoard {
public:
    RuleBoard(int size, Rule rule, int black);

    void place(int square, int player) { cell_[static_cast<std::size_t>(square)] = static_cast<std::int8_t>(player); }
    void remove(int square) { cell_[static_cast<std::size_t>(square)] = EMPTY; }
    bool isEmpty(int square) const { return cell_[static_cast<std::size_t>(square)] == EMPTY; }
    int size() const { return size_; }
    Rule rule() const { return rule_; }
    int black() const { return black_; }

    // A stone of the player on the empty square wins the game.
    bool wins(int square, int player);
    // Renju: a stone of black's on the empty square is a double three, a double
    // four or an overline, and makes no exactly five. False under every other
    // rule and for white.
    bool forbidden(int square);
    // The player may put a stone on the empty square.
    bool legal(int square, int player) { return player != black_ || !forbidden(square); }

private:
    static constexpr std::int8_t EMPTY = -1;
    static constexpr std::int8_t OFF = 2;

    int at(int x, int y) const;
    // The unbroken stones of the player's along a line through the square, the
    // square counted whatever it holds; first and last give the run's ends.
    int run(int square, int direction, int player, int& first, int& last) const;
    bool fiveAt(int square, int direction, int player) const;
    // Fours black makes in the line with its stone on the square (two in one
    // line count two; an open four counts one), the stone already standing.
    int foursInLine(int square, int direction);
    // Whether black's line through the square (the stone standing) is a real
    // three: one more stone makes a straight four, on a square not forbidden.
    bool threeInLine(int square, int direction, int depth);
    bool forbiddenAt(int square, int depth);

    std::array<std::int8_t, PRO_SQUARE_NB> cell_;
    int size_;
    Rule rule_;
    int black_;
};

} // namespace kelmo
