// The pro search's static evaluation and its move-ordering values, both read from the shapes a ShapeBoard
// keeps for every empty square: what each player would make by playing there.
#pragma once

#include <array>

#include "alphabeta/pro_params.h"
#include "board/shape_board.h"

namespace kelmo {

// Scores of the search, for the side to move. Mate scores lie beyond SCORE_MATE_BOUND: SCORE_MATE - n is a five
// forced in n plies from the node where it is seen. Evaluations stay within EVAL_LIMIT, far below them.
constexpr int SCORE_MATE = 30000;
constexpr int SCORE_INFINITE = 31000;
constexpr int SCORE_MATE_BOUND = SCORE_MATE - 1000;
constexpr int EVAL_LIMIT = 20000;
// A loss the search saw with only some of the defender's moves tried: worse than any evaluation, not a mate.
constexpr int UNPROVEN_LOSS = EVAL_LIMIT + 500;

constexpr bool isMateScore(int score) { return score >= SCORE_MATE_BOUND || score <= -SCORE_MATE_BOUND; }

// The static score of the position for the side to move, from the counts of squares per (player, shape)
// that the board keeps: a few dozen multiplications, so every leaf can afford it.
// The learned part, when the board sums the learned values (learnedPatternValues), comes on top: the board's
// pattern score and the tempo.
int evaluate(const ShapeBoard& board, const EvalWeights& weights = EVAL_WEIGHTS, int tempo = 0);

// The learned values per class key (CLASS_KEY_NB of them), for ShapeBoard::setPatternValues: each at percent
// of its fitted size, rounded toward zero and held within PatternValue's range.
using PatternValueTable = std::array<PatternValue, CLASS_KEY_NB>;
PatternValueTable learnedPatternValues(int percent = 100);
// The learned move-ordering values per class key (order_values.h) at percent of their fitted size, the same
// way: `own` for the side to move's key of a square, `opponent` for the opponent's.
PatternValueTable learnedOrderValues(int percent = 100);

// A square's worth as a move for the side to move: what it makes for itself plus what it takes from the
// opponent, by the ordering values per shape, plus, when `learned` is given (a learnedOrderValues table), the
// learned values of the square's class keys. Orders the moves of a node and picks the few the search looks at.
int moveValue(const ShapeBoard& board, int square, const EvalWeights& order = ORDER_VALUES,
              const PatternValue* learned = nullptr);

} // namespace kelmo
