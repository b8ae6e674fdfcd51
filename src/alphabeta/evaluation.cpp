// Evaluation and move values from the board's shapes.
#include "alphabeta/evaluation.h"

#include <algorithm>
#include <cstdint>

namespace kelmo {

int evaluate(const ShapeBoard& board, const EvalWeights& weights, int tempo) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    int score = board.patternScore() + tempo;
    for (int s = SHAPE_TWO; s < SHAPE_FIVE; ++s) {
        const Shape shape = static_cast<Shape>(s);
        score += board.count(me, shape) * weights.own[s] - board.count(other, shape) * weights.opponent[s];
    }
    if (score > EVAL_LIMIT)
        return EVAL_LIMIT;
    if (score < -EVAL_LIMIT)
        return -EVAL_LIMIT;
    return score;
}

namespace {

std::int16_t scaled(int value, int percent) {
    const std::int64_t v = static_cast<std::int64_t>(value) * percent / 100;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

PatternValueTable learnedPatternValues(int percent) {
    PatternValueTable table{};
    for (int key = 1; key < CLASS_KEY_NB; ++key) {
        const int pattern = patternOfKey(key);
        table[key] = {scaled(LEARNED_OWN[pattern], percent), scaled(LEARNED_OPPONENT[pattern], percent)};
    }
    return table;
}

int moveValue(const ShapeBoard& board, int square, const EvalWeights& order) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    return order.own[board.shape(square, me)] + order.opponent[board.shape(square, other)] +
           board.squareValue(square, me) + board.squareValue(square, other) / 2;
}

} // namespace kelmo
