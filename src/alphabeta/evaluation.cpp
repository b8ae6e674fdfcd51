// Evaluation and move values from the board's shapes.
#include "alphabeta/evaluation.h"

#include <algorithm>
#include <cstdint>

#include "alphabeta/order_values.h"

namespace kelmo {

int evaluate(const ShapeBoard& board, const EvalWeights& weights, int tempo) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    int score = board.patternScore() + tempo;
    // Shapes from SHAPE_TWO up to, but not including, SHAPE_FIVE are weighted; a five on the board
    // adds nothing here.
    for (int s = SHAPE_TWO; s < SHAPE_FIVE; ++s) {
        const Shape shape = static_cast<Shape>(s);
        score += board.count(me, shape) * weights.own[s] - board.count(other, shape) * weights.opponent[s];
    }
    // Clamping to ±EVAL_LIMIT keeps every evaluation below SCORE_MATE_BOUND, so isMateScore never
    // mistakes a large sum, such as 23000 returned as 20000, for a forced five.
    if (score > EVAL_LIMIT)
        return EVAL_LIMIT;
    if (score < -EVAL_LIMIT)
        return -EVAL_LIMIT;
    return score;
}

namespace {

std::int16_t scaled(int value, int percent) {
    // The product is taken in 64 bits so a large percent cannot overflow; the division truncates
    // toward zero, so -7 at 50 percent gives -3.
    const std::int64_t v = static_cast<std::int64_t>(value) * percent / 100;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
}

PatternValueTable tableByKey(const std::int16_t* own, const std::int16_t* opponent, int percent) {
    PatternValueTable table{};
    // Key 0 is skipped and keeps the zero value from the table's value-initialisation.
    for (int key = 1; key < CLASS_KEY_NB; ++key) {
        const int pattern = patternOfKey(key);
        table[key] = {scaled(own[pattern], percent), scaled(opponent[pattern], percent)};
    }
    return table;
}

} // namespace

PatternValueTable learnedPatternValues(int percent) { return tableByKey(LEARNED_OWN, LEARNED_OPPONENT, percent); }

PatternValueTable learnedOrderValues(int percent) {
    return tableByKey(LEARNED_ORDER_OWN, LEARNED_ORDER_OPPONENT, percent);
}

int moveValue(const ShapeBoard& board, int square, const EvalWeights& order, const PatternValue* learned) {
    const int me = board.sideToMove();
    const int other = 1 - me;
    int value = order.own[board.shape(square, me)] + order.opponent[board.shape(square, other)] +
                board.pairValue(square, me) / 2;
    if (learned)
        value += learned[board.classKey(square, me)].own + learned[board.classKey(square, other)].opponent;
    return value;
}

} // namespace kelmo
