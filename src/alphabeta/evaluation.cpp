// Evaluation and move values from the board's shapes.
#include "alphabeta/evaluation.h"

#include <array>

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

const PatternValue* learnedPatternValues() {
    static const std::array<PatternValue, CLASS_KEY_NB> values = [] {
        std::array<PatternValue, CLASS_KEY_NB> table{};
        for (int key = 1; key < CLASS_KEY_NB; ++key)
            table[key] = {LEARNED_OWN[patternOfKey(key)], LEARNED_OPPONENT[patternOfKey(key)]};
        return table;
    }();
    return values.data();
}

int moveValue(const ShapeBoard& board, int square, const EvalWeights& order) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    return order.own[board.shape(square, me)] + order.opponent[board.shape(square, other)] +
           board.squareValue(square, me) + board.squareValue(square, other) / 2;
}

} // namespace kelmo
