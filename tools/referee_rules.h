// The referee's rules on an N x N board (10 <= N <= 22): which rule an `INFO rule`
// value asks for, when a stone wins under freestyle, standard, renju or caro, which
// squares renju forbids black, and whether a move is legal. Written from the rules'
// own words, square by square and line by line, without the engine's tables, so that
// tests and match tools can judge the engine's games by it. Header-only and free of
// GoogleTest, like referee.h beside it.
//
// Rules, as played here:
// - freestyle: five or more in a row wins, for both players;
// - standard: exactly five wins, for both players; six or more does not;
// - renju: black wins only with exactly five, white with five or more; black may not
//   play a double three, a double four or an overline unless the same stone makes
//   exactly five; white has no forbidden squares;
// - caro: exactly five wins unless the squares at both of its ends hold the
//   opponent's stones. Only stones block: a five that ends at the board's edge wins.
//
// Colours are always passed explicitly. Under renju black is the player who moved
// first; the other rules treat both players alike, so there "black" only names the
// first player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "referee.h"

namespace kelmo::referee {

constexpr int MIN_SIZE = 10;
constexpr int MAX_SIZE = 22;

// The values are the protocol's own `INFO rule` numbers.
enum class Rule { Freestyle = 0, Standard = 1, Renju = 4, Caro = 8 };

// The rule played for an `INFO rule` value. The protocol's rule value is a set of
// bits; a value naming none of our four rules exactly is played as the nearest,
// bits read in the order renju, standard, caro:
//   value & 4 or value & 2  -> renju  (2 is what the common analysis GUI sends for
//                                      renju; the protocol's "continuous game", also
//                                      bit 2, is played by no host we serve)
//   else value & 1          -> standard
//   else value & 8          -> caro
//   else                    -> freestyle
// A negative value names no rule (no host sends one), so it is freestyle rather than
// whatever its two's-complement bits would say.
inline Rule ruleFromInfo(long long value) {
    if (value < 0)
        return Rule::Freestyle;
    if (value & (4 | 2))
        return Rule::Renju;
    if (value & 1)
        return Rule::Standard;
    if (value & 8)
        return Rule::Caro;
    return Rule::Freestyle;
}

inline const char* ruleName(Rule rule) {
    switch (rule) {
    case Rule::Freestyle: return "freestyle";
    case Rule::Standard: return "standard";
    case Rule::Renju: return "renju";
    case Rule::Caro: return "caro";
    }
    return "?";
}

enum class Colour : std::uint8_t { None = 0, Black = 1, White = 2 };

constexpr Colour opponent(Colour c) {
    return c == Colour::Black ? Colour::White : c == Colour::White ? Colour::Black : Colour::None;
}

// A square board of 10 to 22 lines; square index y * size + x, as parseMoveSquare
// reads it. It holds stones only: whose turn it is and which rule is played are the
// caller's.
class Board {
public:
    explicit Board(int size) : size_(size) {
        if (size < MIN_SIZE || size > MAX_SIZE)
            throw std::invalid_argument("board size " + std::to_string(size) + " is not within 10..22");
        cells_.assign(static_cast<std::size_t>(size * size), Colour::None);
    }

    int size() const { return size_; }
    int squares() const { return size_ * size_; }
    bool contains(int x, int y) const { return x >= 0 && x < size_ && y >= 0 && y < size_; }
    bool contains(int square) const { return square >= 0 && square < squares(); }
    int square(int x, int y) const { return y * size_ + x; }

    // Square and coordinates must be on the board.
    Colour at(int square) const { return cells_[static_cast<std::size_t>(square)]; }
    Colour at(int x, int y) const { return at(square(x, y)); }
    void set(int square, Colour c) { cells_[static_cast<std::size_t>(square)] = c; }
    void set(int x, int y, Colour c) { set(square(x, y), c); }

    // True when x, y is on the board and holds a stone of c.
    bool holds(int x, int y, Colour c) const { return contains(x, y) && at(x, y) == c; }
    bool empty(int x, int y) const { return holds(x, y, Colour::None); }

private:
    int size_;
    std::vector<Colour> cells_;
};

namespace rules_detail {

struct Step {
    int dx, dy;
};

// The four lines through a square: row, column, diagonal, anti-diagonal.
inline constexpr Step LINES[4] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// The unbroken stones of one colour through a square along a line: `back` of them
// before it, `ahead` after it (the square itself is counted by length only).
struct Run {
    int back = 0, ahead = 0;
    int length() const { return back + ahead + 1; }
};

inline Run runThrough(const Board& b, int x, int y, Step d, Colour c) {
    Run run;
    while (b.holds(x - (run.back + 1) * d.dx, y - (run.back + 1) * d.dy, c))
        ++run.back;
    while (b.holds(x + (run.ahead + 1) * d.dx, y + (run.ahead + 1) * d.dy, c))
        ++run.ahead;
    return run;
}

// The fours the black stone on (x, y) is part of along one line. A four is four
// stones that one more stone turns into exactly five; its stones, not its squares,
// make it one: the straight four .XXXX. has two squares that complete it but is a
// single four, while X.XXX.X holds two (each gap completes a different five), which
// is how a double four can lie in one line. Bits of a four's stones are kept by
// their offset from (x, y), shifted to be non-negative.
inline int foursAlong(Board& b, int x, int y, Step d) {
    std::uint32_t seen[8];
    int count = 0;
    for (int k = -4; k <= 4; ++k) {
        const int ex = x + k * d.dx, ey = y + k * d.dy;
        if (k == 0 || !b.empty(ex, ey))
            continue;
        b.set(ex, ey, Colour::Black);
        const Run run = runThrough(b, ex, ey, d, Colour::Black);
        b.set(ex, ey, Colour::None);
        // The five must hold this stone: one that does not was a four already.
        const int first = k - run.back, last = k + run.ahead;
        if (run.length() != 5 || first > 0 || last < 0)
            continue;
        std::uint32_t stones = 0;
        for (int o = first; o <= last; ++o)
            if (o != k)
                stones |= std::uint32_t{1} << (o + 8);
        bool known = false;
        for (int i = 0; i < count; ++i)
            known = known || seen[i] == stones;
        if (!known)
            seen[count++] = stones;
    }
    return count;
}

// The squares along one line where one more black stone makes a straight four
// (four in a row, both ends empty, each end completing exactly five) that holds
// the black stone on (x, y). These are the squares through which a three becomes a
// straight four; whether each may be played is the caller's question.
inline int straightFourSquares(Board& b, int x, int y, Step d, int (&squares)[6]) {
    int count = 0;
    for (int k = -3; k <= 3; ++k) {
        const int ex = x + k * d.dx, ey = y + k * d.dy;
        if (k == 0 || !b.empty(ex, ey))
            continue;
        b.set(ex, ey, Colour::Black);
        const Run run = runThrough(b, x, y, d, Colour::Black);
        b.set(ex, ey, Colour::None);
        if (run.length() != 4 || k < -run.back || k > run.ahead)
            continue;
        const int lo = -run.back - 1, hi = run.ahead + 1;
        // An end completes exactly five only when the square past it holds no
        // black stone (that would make six or more).
        const bool open = b.empty(x + lo * d.dx, y + lo * d.dy) && b.empty(x + hi * d.dx, y + hi * d.dy) &&
                          !b.holds(x + (lo - 1) * d.dx, y + (lo - 1) * d.dy, Colour::Black) &&
                          !b.holds(x + (hi + 1) * d.dx, y + (hi + 1) * d.dy, Colour::Black);
        if (open)
            squares[count++] = b.square(ex, ey);
    }
    return count;
}

inline bool forbiddenPlaced(Board& b, int x, int y);

// Whether black may not play the empty square (x, y) on b; b is left as it was.
inline bool forbiddenEmpty(Board& b, int x, int y) {
    b.set(x, y, Colour::Black);
    const bool forbidden = forbiddenPlaced(b, x, y);
    b.set(x, y, Colour::None);
    return forbidden;
}

// The same question with black's stone already on (x, y). Five first, because
// exactly five wins whatever else the stone makes; then overline; then fours; and
// threes last, since only they need the recursive look at further squares.
inline bool forbiddenPlaced(Board& b, int x, int y) {
    bool overline = false;
    for (Step d : LINES) {
        const int length = runThrough(b, x, y, d, Colour::Black).length();
        if (length == 5)
            return false;
        overline = overline || length > 5;
    }
    if (overline)
        return true;
    int fours = 0;
    int threeSquares[4][6];
    int threeCounts[4] = {};
    int candidates = 0;
    for (int i = 0; i < 4; ++i) {
        const int f = foursAlong(b, x, y, LINES[i]);
        fours += f;
        // A line holding a four counts as that four, not also as a three (no line
        // can hold both, so this only spares the search).
        if (f == 0) {
            threeCounts[i] = straightFourSquares(b, x, y, LINES[i], threeSquares[i]);
            candidates += threeCounts[i] > 0;
        }
    }
    if (fours >= 2)
        return true;
    if (candidates < 2)
        return false;
    // A three is real only when some square that makes it a straight four is not
    // itself forbidden, with this stone on the board; that square's own threes are
    // judged the same way, so the test recurses (each level adds a stone, so it ends).
    int threes = 0;
    for (int i = 0; i < 4 && threes < 2; ++i) {
        for (int j = 0; j < threeCounts[i]; ++j) {
            const int s = threeSquares[i][j];
            if (!forbiddenEmpty(b, s % b.size(), s / b.size())) {
                ++threes;
                break;
            }
        }
    }
    return threes >= 2;
}

} // namespace rules_detail

// True when the stone on `square` makes a winning row for its owner under the rule.
// The square must hold a stone; false for an empty or off-board square.
inline bool wins(const Board& board, Rule rule, int square) {
    using namespace rules_detail;
    if (!board.contains(square) || board.at(square) == Colour::None)
        return false;
    const Colour owner = board.at(square);
    const int x = square % board.size(), y = square / board.size();
    for (Step d : LINES) {
        const Run run = runThrough(board, x, y, d, owner);
        const int length = run.length();
        bool win = false;
        switch (rule) {
        case Rule::Freestyle: win = length >= 5; break;
        case Rule::Standard: win = length == 5; break;
        case Rule::Renju: win = owner == Colour::Black ? length == 5 : length >= 5; break;
        case Rule::Caro: {
            const Colour other = opponent(owner);
            const bool blockedBack =
                board.holds(x - (run.back + 1) * d.dx, y - (run.back + 1) * d.dy, other);
            const bool blockedAhead =
                board.holds(x + (run.ahead + 1) * d.dx, y + (run.ahead + 1) * d.dy, other);
            win = length == 5 && !(blockedBack && blockedAhead);
            break;
        }
        }
        if (win)
            return true;
    }
    return false;
}

// True when `mover` may not play the empty square under the rule: only renju forbids
// anything, and only to black (double three, double four, overline, unless the
// stone makes exactly five). False for a taken or off-board square, which is not a
// forbidden square but no move at all (see judgeMove).
inline bool isForbidden(const Board& board, Rule rule, Colour mover, int square) {
    if (rule != Rule::Renju || mover != Colour::Black || !board.contains(square) ||
        board.at(square) != Colour::None)
        return false;
    Board scratch = board;
    return rules_detail::forbiddenEmpty(scratch, square % board.size(), square / board.size());
}

// Every square `mover` may not play under the rule, ascending; empty but for renju's
// black.
inline std::vector<int> forbiddenSquares(const Board& board, Rule rule, Colour mover) {
    std::vector<int> squares;
    if (rule != Rule::Renju || mover != Colour::Black)
        return squares;
    Board scratch = board;
    for (int s = 0; s < board.squares(); ++s)
        if (scratch.at(s) == Colour::None && rules_detail::forbiddenEmpty(scratch, s % board.size(), s / board.size()))
            squares.push_back(s);
    return squares;
}

// What a move does, as a tournament manager judges it. OffBoard, Taken and Forbidden
// lose the game for the mover (black loses on a forbidden square in renju); Win ends
// it for the mover; Play continues it.
enum class Verdict { OffBoard, Taken, Forbidden, Win, Play };

inline const char* verdictName(Verdict v) {
    switch (v) {
    case Verdict::OffBoard: return "off the board";
    case Verdict::Taken: return "taken square";
    case Verdict::Forbidden: return "forbidden square";
    case Verdict::Win: return "win";
    case Verdict::Play: return "play";
    }
    return "?";
}

// The verdict on `mover` playing `square`; the board is not changed.
inline Verdict judgeMove(const Board& board, Rule rule, Colour mover, int square) {
    if (!board.contains(square))
        return Verdict::OffBoard;
    if (board.at(square) != Colour::None)
        return Verdict::Taken;
    if (isForbidden(board, rule, mover, square))
        return Verdict::Forbidden;
    Board after = board;
    after.set(square, mover);
    return wins(after, rule, square) ? Verdict::Win : Verdict::Play;
}

// True when the move neither leaves the board, nor lands on a stone, nor is forbidden.
inline bool isLegalMove(const Board& board, Rule rule, Colour mover, int square) {
    const Verdict v = judgeMove(board, rule, mover, square);
    return v == Verdict::Win || v == Verdict::Play;
}

} // namespace kelmo::referee
