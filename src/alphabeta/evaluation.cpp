// Evaluation and move values from the board's shapes.
#include "alphabeta/evaluation.h"

namespace kelmo {

int evaluate(const ShapeBoard& board, const EvalWeights& weights) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    int score = 0;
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

int moveValue(const ShapeBoard& board, int square, const EvalWeights& order) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    return order.own[board.shape(square, me)] + order.opponent[board.shape(square, other)] +
           board.squareValue(square, me) + board.squareValue(square, other) / 2;
}

} // namespace kelmo
