// Random games of every rule on every board size from 10 to 22, the referee's
// verdicts checked against plain walks along whole lines (each line from its first
// square to its last, cut into runs): a stone wins exactly when a walk finds it in a
// winning run; renju's forbidden squares are empty, never make exactly five, always
// include the overlines, agree with a second reading of the rule written in terms
// of the squares that complete fives, and turn with the board under its eight
// symmetries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "referee_rules.h"
#include "rule_diagram.h"

namespace kelmo {
namespace {

using referee::Board;
using referee::Colour;
using referee::Rule;
using referee::Verdict;

constexpr int STEPS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// The rules' wording for one whole run: `length` stones of `owner` between the
// squares `before` and `after` (None for an empty square or the board's edge).
bool runWins(Rule rule, Colour owner, int length, Colour before, Colour after) {
    switch (rule) {
    case Rule::Freestyle: return length >= 5;
    case Rule::Standard: return length == 5;
    case Rule::Renju: return owner == Colour::Black ? length == 5 : length >= 5;
    case Rule::Caro: {
        const Colour other = referee::opponent(owner);
        return length == 5 && !(before == other && after == other);
    }
    }
    return false;
}

// The squares of the line along step d through (x, y), from the first on the board.
std::vector<int> lineThrough(const Board& b, int x, int y, const int (&d)[2]) {
    while (b.contains(x - d[0], y - d[1])) {
        x -= d[0];
        y -= d[1];
    }
    std::vector<int> line;
    for (; b.contains(x, y); x += d[0], y += d[1])
        line.push_back(b.square(x, y));
    return line;
}

// Calls visit(first, last, owner) for each maximal run of stones on the line, by index.
template <class Visit>
void forEachRun(const Board& b, const std::vector<int>& line, Visit visit) {
    const int n = static_cast<int>(line.size());
    for (int i = 0; i < n;) {
        const Colour c = b.at(line[static_cast<std::size_t>(i)]);
        int j = i;
        while (j + 1 < n && b.at(line[static_cast<std::size_t>(j + 1)]) == c)
            ++j;
        if (c != Colour::None)
            visit(i, j, c);
        i = j + 1;
    }
}

Colour cellOrNone(const Board& b, const std::vector<int>& line, int i) {
    return i < 0 || i >= static_cast<int>(line.size()) ? Colour::None : b.at(line[static_cast<std::size_t>(i)]);
}

// Every square in a winning run of the whole board, found line by line.
std::vector<bool> squaresInWinningRuns(const Board& b, Rule rule) {
    std::vector<bool> in(static_cast<std::size_t>(b.squares()), false);
    const int n = b.size();
    for (const auto& d : STEPS) {
        for (int s = 0; s < b.squares(); ++s) {
            const int x = s % n, y = s / n;
            if (b.contains(x - d[0], y - d[1]))
                continue;  // not the first square of its line
            const auto line = lineThrough(b, x, y, d);
            forEachRun(b, line, [&](int first, int last, Colour owner) {
                if (runWins(rule, owner, last - first + 1, cellOrNone(b, line, first - 1), cellOrNone(b, line, last + 1)))
                    for (int i = first; i <= last; ++i)
                        in[static_cast<std::size_t>(line[static_cast<std::size_t>(i)])] = true;
            });
        }
    }
    return in;
}

// The runs through square q (which holds a stone), one on each of its lines.
struct RunsThrough {
    bool wins = false;       // one of them wins under the rule
    bool exactlyFive = false;
    bool sixOrMore = false;
};

RunsThrough runsThrough(const Board& b, Rule rule, int q) {
    RunsThrough r;
    for (const auto& d : STEPS) {
        const auto line = lineThrough(b, q % b.size(), q / b.size(), d);
        forEachRun(b, line, [&](int first, int last, Colour owner) {
            bool holdsQ = false;
            for (int i = first; i <= last; ++i)
                holdsQ = holdsQ || line[static_cast<std::size_t>(i)] == q;
            if (!holdsQ)
                return;
            const int length = last - first + 1;
            r.wins = r.wins ||
                     runWins(rule, owner, length, cellOrNone(b, line, first - 1), cellOrNone(b, line, last + 1));
            r.exactlyFive = r.exactlyFive || length == 5;
            r.sixOrMore = r.sixOrMore || length >= 6;
        });
    }
    return r;
}

// The square under the t-th of the board's eight symmetries (t = 0 leaves it).
int turned(const Board& b, int square, int t) {
    const int n = b.size(), m = n - 1;
    int x = square % n, y = square / n;
    if (t & 1)
        x = m - x;
    if (t & 2)
        y = m - y;
    if (t & 4)
        std::swap(x, y);
    return y * n + x;
}

// A second reading of renju's forbidden squares, in terms of the squares that
// complete fives rather than of the shapes of runs, with lines walked whole as
// above: a four is a square where one more black stone makes exactly five with the
// stone just played, the two ends of one straight four counting once; a three is a
// square after which two such squares stand five apart around it (a straight four
// holding both stones), and it counts when one such square is not itself forbidden.
int runLength(const Board& b, int q, const int (&d)[2]) {
    const auto line = lineThrough(b, q % b.size(), q / b.size(), d);
    int length = 0;
    forEachRun(b, line, [&](int first, int last, Colour) {
        for (int i = first; i <= last; ++i)
            if (line[static_cast<std::size_t>(i)] == q)
                length = last - first + 1;
    });
    return length;
}

// Offsets along d from black's stone on q of the squares where one more black stone
// makes exactly five holding q (q's run grows to five, so it holds the new stone).
std::vector<int> fiveSquares(Board& b, int q, const int (&d)[2]) {
    std::vector<int> offsets;
    const int x = q % b.size(), y = q / b.size();
    for (int k = -5; k <= 5; ++k) {
        const int ex = x + k * d[0], ey = y + k * d[1];
        if (k == 0 || !b.contains(ex, ey) || b.at(ex, ey) != Colour::None)
            continue;
        b.set(ex, ey, Colour::Black);
        if (runLength(b, q, d) == 5)
            offsets.push_back(k);
        b.set(ex, ey, Colour::None);
    }
    return offsets;
}

int pairsFiveApart(const std::vector<int>& offsets, int inside) {
    int pairs = 0;
    for (int a : offsets)
        for (int c : offsets)
            pairs += c - a == 5 && a < inside && inside < c;
    return pairs;
}

bool forbiddenByFiveSquares(Board& b, int q) {
    const int x = q % b.size(), y = q / b.size();
    b.set(q, Colour::Black);
    const bool forbidden = [&] {
        bool overline = false;
        for (const auto& d : STEPS) {
            const int length = runLength(b, q, d);
            if (length == 5)
                return false;
            overline = overline || length >= 6;
        }
        if (overline)
            return true;
        int fours = 0;
        bool fourInLine[4] = {};
        for (int i = 0; i < 4; ++i) {
            const auto squares = fiveSquares(b, q, STEPS[i]);
            const int f = static_cast<int>(squares.size()) - pairsFiveApart(squares, 0);
            fours += f;
            fourInLine[i] = f > 0;
        }
        if (fours >= 2)
            return true;
        int threes = 0;
        for (int i = 0; i < 4; ++i) {
            if (fourInLine[i])
                continue;
            const auto& d = STEPS[i];
            for (int k = -5; k <= 5; ++k) {
                const int ex = x + k * d[0], ey = y + k * d[1];
                if (k == 0 || !b.contains(ex, ey) || b.at(ex, ey) != Colour::None)
                    continue;
                b.set(ex, ey, Colour::Black);
                const bool straight = pairsFiveApart(fiveSquares(b, q, d), k) > 0;
                b.set(ex, ey, Colour::None);
                if (straight && !forbiddenByFiveSquares(b, b.square(ex, ey))) {
                    ++threes;
                    break;
                }
            }
        }
        return threes >= 2;
    }();
    b.set(q, Colour::None);
    return forbidden;
}

// Fewer than four black stones within four squares along q's lines: q can make
// neither two threes (two stones each), nor two fours, nor six, so it is not
// forbidden, and the slow reading above need not be asked.
bool fewBlackStonesAround(const Board& b, int q) {
    int stones = 0;
    for (const auto& d : STEPS)
        for (int k = -4; k <= 4; ++k) {
            const int x = q % b.size() + k * d[0], y = q / b.size() + k * d[1];
            stones += k != 0 && b.holds(x, y, Colour::Black);
        }
    return stones < 4;
}

struct Tally {
    int games = 0, fives = 0, forbiddenBeyondOverlines = 0;
    int rowsOfFiveThatDoNotWin = 0;  // six or more, or in caro a closed five
};

// Squares near the stones, the mover's own neighbourhood half of the time, so that
// games grow rows and clusters rather than scatter.
std::vector<int> candidateSquares(const Board& b, Colour mover, std::mt19937& rng) {
    const int n = b.size();
    const int reach = rng() % 2 ? 1 : 2;
    const bool ownOnly = reach == 1;
    std::vector<int> squares;
    for (int s = 0; s < b.squares(); ++s) {
        if (b.at(s) != Colour::None)
            continue;
        bool near = false;
        for (int dy = -reach; dy <= reach && !near; ++dy)
            for (int dx = -reach; dx <= reach && !near; ++dx) {
                const int x = s % n + dx, y = s / n + dy;
                near = b.contains(x, y) && b.at(x, y) != Colour::None && (!ownOnly || b.at(x, y) == mover);
            }
        if (near)
            squares.push_back(s);
    }
    return squares;
}

// One game; every check names the game and ply on failure.
void playGame(Rule rule, int size, unsigned seed, Tally& tally) {
    std::mt19937 rng(seed);
    Board board(size);
    Colour mover = Colour::Black;
    for (int ply = 0; ply < board.squares(); ++ply, mover = referee::opponent(mover)) {
        SCOPED_TRACE("ply " + std::to_string(ply));

        // Forbidden squares: renju's black only, all empty, never exactly five,
        // always an overline that is not also a five.
        const auto forbidden = referee::forbiddenSquares(board, rule, Colour::Black);
        EXPECT_TRUE(referee::forbiddenSquares(board, rule, Colour::White).empty());
        if (rule != Rule::Renju) {
            EXPECT_TRUE(forbidden.empty());
        }
        const auto isListed = [&](int s) { return std::binary_search(forbidden.begin(), forbidden.end(), s); };
        if (rule == Rule::Renju) {
            EXPECT_TRUE(std::is_sorted(forbidden.begin(), forbidden.end()));
            for (int s = 0; s < board.squares(); ++s) {
                if (board.at(s) != Colour::None) {
                    EXPECT_FALSE(isListed(s)) << "taken square " << s << " listed";
                    continue;
                }
                Board after = board;
                after.set(s, Colour::Black);
                const RunsThrough r = runsThrough(after, rule, s);
                if (r.exactlyFive)
                    EXPECT_FALSE(isListed(s)) << "five square " << s << " listed\n" << test::diagramText(board);
                else if (r.sixOrMore)
                    EXPECT_TRUE(isListed(s)) << "overline square " << s << " not listed\n" << test::diagramText(board);
                else if (isListed(s))
                    ++tally.forbiddenBeyondOverlines;
                Board scratch = board;
                EXPECT_EQ(isListed(s), !fewBlackStonesAround(board, s) && forbiddenByFiveSquares(scratch, s))
                    << "square " << s << "\n" << test::diagramText(board);
            }
            for (int s : forbidden) {
                EXPECT_EQ(referee::judgeMove(board, rule, Colour::Black, s), Verdict::Forbidden);
                EXPECT_TRUE(referee::isLegalMove(board, rule, Colour::White, s));
            }
            // The same position turned: its forbidden squares are these, turned.
            if (ply % 6 == 5) {
                const int t = 1 + ply / 6 % 7;
                Board turnedBoard(size);
                for (int s = 0; s < board.squares(); ++s)
                    turnedBoard.set(turned(board, s, t), board.at(s));
                std::vector<int> expected;
                for (int s : forbidden)
                    expected.push_back(turned(board, s, t));
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(referee::forbiddenSquares(turnedBoard, rule, Colour::Black), expected)
                    << "symmetry " << t << "\n" << test::diagramText(board);
            }
        }

        // Every empty square, for both players now and then: a win exactly when
        // the walk finds the stone in a winning run.
        if (ply % 3 == 0) {
            for (int s = 0; s < board.squares(); ++s) {
                if (board.at(s) != Colour::None)
                    continue;
                for (Colour c : {Colour::Black, Colour::White}) {
                    const Verdict v = referee::judgeMove(board, rule, c, s);
                    if (v == Verdict::Forbidden)
                        continue;
                    Board after = board;
                    after.set(s, c);
                    const RunsThrough r = runsThrough(after, rule, s);
                    EXPECT_EQ(v == Verdict::Win, r.wins)
                        << "square " << s << (c == Colour::Black ? " black" : " white") << "\n"
                        << test::diagramText(board);
                    tally.rowsOfFiveThatDoNotWin += (r.exactlyFive || r.sixOrMore) && !r.wins;
                }
            }
        }

        auto squares = candidateSquares(board, mover, rng);
        if (squares.empty() && ply == 0)
            squares.push_back(board.square(size / 2, size / 2));
        if (squares.empty())
            for (int s = 0; s < board.squares(); ++s)
                if (board.at(s) == Colour::None)
                    squares.push_back(s);
        if (mover == Colour::Black)
            std::erase_if(squares, isListed);
        if (squares.empty())
            break;  // black has only forbidden squares left
        const int move = squares[rng() % squares.size()];
        const Verdict verdict = referee::judgeMove(board, rule, mover, move);
        ASSERT_TRUE(verdict == Verdict::Win || verdict == Verdict::Play) << referee::verdictName(verdict);
        board.set(move, mover);

        // The stone wins exactly when a whole-board walk finds a winning run, and
        // that run holds the stone: the game stopped at the first one.
        const bool won = referee::wins(board, rule, move);
        const auto inWinningRun = squaresInWinningRuns(board, rule);
        const bool anyRun = std::find(inWinningRun.begin(), inWinningRun.end(), true) != inWinningRun.end();
        EXPECT_EQ(won, verdict == Verdict::Win);
        EXPECT_EQ(won, anyRun) << "move " << move << "\n" << test::diagramText(board);
        EXPECT_EQ(won, inWinningRun[static_cast<std::size_t>(move)]) << "move " << move;
        if (won) {
            ++tally.fives;
            break;
        }
    }
    ++tally.games;
}

TEST(RefereeRandomGames, VerdictsAgreeWithWalksAlongWholeLinesOnEverySizeAndRule) {
    for (Rule rule : {Rule::Freestyle, Rule::Standard, Rule::Renju, Rule::Caro}) {
        Tally tally;
        for (int size = referee::MIN_SIZE; size <= referee::MAX_SIZE; ++size) {
            for (unsigned game = 0; game < 3; ++game) {
                SCOPED_TRACE(std::string(referee::ruleName(rule)) + " size " + std::to_string(size) + " game " +
                             std::to_string(game));
                playGame(rule, size, 7919u * static_cast<unsigned>(size) + 31u * static_cast<unsigned>(rule) + game,
                         tally);
                if (HasFatalFailure())
                    return;
            }
        }
        // The games must reach what they check: fives under every rule, rows of five
        // or more that do not win under the rules that have them (renju's black
        // overlines are forbidden squares instead), and in renju forbidden squares
        // other than overlines.
        EXPECT_GT(tally.fives, tally.games / 2) << referee::ruleName(rule);
        if (rule == Rule::Standard || rule == Rule::Caro) {
            EXPECT_GT(tally.rowsOfFiveThatDoNotWin, 0) << referee::ruleName(rule);
        }
        if (rule == Rule::Renju) {
            EXPECT_GT(tally.forbiddenBeyondOverlines, 0);
        }
    }
}

} // namespace
} // namespace kelmo
