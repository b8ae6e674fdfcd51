// The rules' questions answered by walking the lines through a square.
#include "board/rules.h"

namespace kelmo {

namespace {

// The four lines in types.h's order, as steps in x and y.
constexpr int DX[DIRECTION_NB] = {1, 0, 1, -1};
constexpr int DY[DIRECTION_NB] = {0, 1, 1, 1};

// Deep enough for any three a real game holds; a chain of threes that would need
// more is taken as real, the safe side for black.
constexpr int MAX_THREE_DEPTH = 8;

} // namespace

RuleChoice ruleOfInfo(std::int64_t value) {
    if (value < 0)
        return {Rule::FREESTYLE, false};
    const bool exact = value == 0 || value == 1 || value == 2 || value == 4 || value == 8;
    if (value & (4 | 2))
        return {Rule::RENJU, exact};
    if (value & 1)
        return {Rule::STANDARD, exact};
    if (value & 8)
        return {Rule::CARO, exact};
    return {Rule::FREESTYLE, exact};
}

const char* ruleName(Rule rule) {
    switch (rule) {
    case Rule::FREESTYLE: return "freestyle";
    case Rule::STANDARD: return "standard";
    case Rule::RENJU: return "renju";
    case Rule::CARO: return "caro";
    }
    return "freestyle";
}

RuleBoard::RuleBoard(int size, Rule rule, int black) : size_(size), rule_(rule), black_(black) {
    cell_.fill(EMPTY);
}

int RuleBoard::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_ || y >= size_)
        return OFF;
    return cell_[static_cast<std::size_t>(proSquareOf(x, y))];
}

int RuleBoard::run(int square, int direction, int player, int& first, int& last) const {
    const int x = proColumnOf(square), y = proRowOf(square);
    const int dx = DX[direction], dy = DY[direction];
    int back = 0, ahead = 0;
    while (at(x - (back + 1) * dx, y - (back + 1) * dy) == player)
        ++back;
    while (at(x + (ahead + 1) * dx, y + (ahead + 1) * dy) == player)
        ++ahead;
    first = -back;
    last = ahead;
    return back + ahead + 1;
}

bool RuleBoard::fiveAt(int square, int direction, int player) const {
    int first, last;
    const int length = run(square, direction, player, first, last);
    switch (rule_) {
    case Rule::FREESTYLE:
        return length >= 5;
    case Rule::STANDARD:
        return length == 5;
    case Rule::RENJU:
        return player == black_ ? length == 5 : length >= 5;
    case Rule::CARO: {
        if (length != 5)
            return false;
        // Only the opponent's stones block; the edge does not.
        const int x = proColumnOf(square), y = proRowOf(square);
        const int dx = DX[direction], dy = DY[direction];
        const int other = 1 - player;
        return !(at(x + (first - 1) * dx, y + (first - 1) * dy) == other &&
                 at(x + (last + 1) * dx, y + (last + 1) * dy) == other);
    }
    }
    return false;
}

bool RuleBoard::wins(int square, int player) {
    for (int d = 0; d < DIRECTION_NB; ++d)
        if (fiveAt(square, d, player))
            return true;
    return false;
}

bool RuleBoard::forbidden(int square) {
    if (rule_ != Rule::RENJU || !isEmpty(square))
        return false;
    return forbiddenAt(square, 0);
}

int RuleBoard::foursInLine(int square, int direction) {
    const int x = proColumnOf(square), y = proRowOf(square);
    const int dx = DX[direction], dy = DY[direction];
    // A four is known by its stones: the straight four's two completions close
    // the same four stones, so they count once. Each completion is kept as the
    // offset where its five begins and the offset it fills.
    int begins[8], fills[8];
    int count = 0;
    for (int k = -4; k <= 4; ++k) {
        if (k == 0 || at(x + k * dx, y + k * dy) != EMPTY)
            continue;
        const int t = proSquareOf(x + k * dx, y + k * dy);
        place(t, black_);
        int first, last;
        const int length = run(t, direction, black_, first, last);
        remove(t);
        // The five must hold the new stone: one that does not was there before it.
        if (length != 5 || k + first > 0 || k + last < 0)
            continue;
        begins[count] = k + first;
        fills[count] = k;
        ++count;
    }
    int fours = count;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (fills[j] - fills[i] == 5 && begins[i] == fills[i] && begins[j] == fills[i] + 1)
                --fours;
    return fours;
}

bool RuleBoard::threeInLine(int square, int direction, int depth) {
    const int x = proColumnOf(square), y = proRowOf(square);
    const int dx = DX[direction], dy = DY[direction];
    for (int k = -3; k <= 3; ++k) {
        if (k == 0 || at(x + k * dx, y + k * dy) != EMPTY)
            continue;
        const int t = proSquareOf(x + k * dx, y + k * dy);
        place(t, black_);
        int first, last;
        const int length = run(square, direction, black_, first, last);
        remove(t);
        if (length != 4 || k < first || k > last)
            continue;
        // A straight four: both ends empty, and each makes exactly five (no black
        // stone just past it).
        const int lo = first - 1, hi = last + 1;
        if (at(x + lo * dx, y + lo * dy) != EMPTY || at(x + hi * dx, y + hi * dy) != EMPTY ||
            at(x + (lo - 1) * dx, y + (lo - 1) * dy) == black_ || at(x + (hi + 1) * dx, y + (hi + 1) * dy) == black_)
            continue;
        if (depth >= MAX_THREE_DEPTH || !forbiddenAt(t, depth + 1))
            return true;
    }
    return false;
}

bool RuleBoard::forbiddenAt(int square, int depth) {
    place(square, black_);
    bool overline = false, five = false;
    for (int d = 0; d < DIRECTION_NB; ++d) {
        int first, last;
        const int length = run(square, d, black_, first, last);
        five = five || length == 5;
        overline = overline || length > 5;
    }
    bool result = false;
    if (!five) {
        if (overline) {
            result = true;
        } else {
            int fours = 0;
            bool fourIn[DIRECTION_NB];
            for (int d = 0; d < DIRECTION_NB; ++d) {
                const int f = foursInLine(square, d);
                fourIn[d] = f > 0;
                fours += f;
            }
            if (fours >= 2) {
                result = true;
            } else {
                // Lines that could be threes at all first (no look at whether their
                // squares are forbidden): the recursive look only where two of them
                // could make a double three.
                int candidates = 0;
                for (int d = 0; d < DIRECTION_NB; ++d)
                    candidates += !fourIn[d] && threeInLine(square, d, MAX_THREE_DEPTH);
                int threes = 0;
                for (int d = 0; d < DIRECTION_NB && threes < 2 && candidates >= 2; ++d)
                    if (!fourIn[d] && threeInLine(square, d, depth))
                        ++threes;
                result = threes >= 2;
            }
        }
    }
    remove(square);
    return result;
}

} // namespace kelmo
