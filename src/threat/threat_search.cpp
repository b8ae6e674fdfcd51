// ThreatSearch: the attacker's and the defender's nodes of the threat-space
// search, the defences of an open three, the transposition table and the
// opponent's threat behind a null move.
#include "threat/threat_search.h"

#include <algorithm>

namespace kelmo {

namespace {

constexpr int DX[DIRECTION_NB] = {1, 0, 1, -1};
constexpr int DY[DIRECTION_NB] = {0, 1, 1, 1};

// On the grid. A smaller board's wall lies on the grid too, but it is never
// empty and never the attacker's or the defender's, so a walk that stops at
// anything but an empty square or a stone of its own stops at the wall as at
// the edge; only a walk that counts whatever is not a stone needs the board's
// own edge (board.onBoard).
constexpr bool onGrid(int x, int y) { return x >= 0 && x < PRO_GRID && y >= 0 && y < PRO_GRID; }

// The vct's budget: from the proof-number search's threshold on (setProofSearchFrom), the deepening's share
// (setDeepeningPercent), and this fraction kept for following a proof-number search's win with the
// depth-first search to get its line; below it, all for the deepening.
constexpr std::uint64_t EXTRACTION_SHARE = 8;

// A FAIL stored with this many threes holds for every search: its subtree never
// left out a three for want of depth.
constexpr std::uint8_t ANY_THREES = 255;

bool isThreeShape(Shape s) { return s == SHAPE_THREE || s == SHAPE_THREE_THREE; }

int winningSquares(const ShapeBoard& board, int player) {
    return board.count(player, SHAPE_OPEN_FOUR) + board.count(player, SHAPE_FOUR_FOUR);
}

// Appends the player's squares of a shape.
int appendSquares(const ShapeBoard& board, int player, Shape shape, std::int16_t* out, int n) {
    for (std::int16_t s : board.squares(player, shape))
        out[n++] = s;
    return n;
}

// The square that completes the five of the four a stone of the attacker on t
// makes along direction dir, -1 when none does.
int fourCompletion(const ShapeBoard& board, int t, int a, int dir) {
    const int tx = proColumnOf(t), ty = proRowOf(t);
    for (int k = -4; k <= 4; ++k) {
        const int ex = tx + k * DX[dir], ey = ty + k * DY[dir];
        if (k == 0 || !onGrid(ex, ey) || !board.isEmpty(proSquareOf(ex, ey)))
            continue;
        // The row through t with the attacker's stones on t and on e, as the rule counts it.
        if (board.fiveWith(t, proSquareOf(ex, ey), a, dir))
            return proSquareOf(ex, ey);
    }
    return -1;
}

// The block of the four that a four-three square's stone makes, when that
// block gives the defender no four: then the square wins (the block forced,
// the three becomes an open four). -1 when the square is no such threat.
int fourThreeBlock(const ShapeBoard& board, int t, int a) {
    for (int dir = 0; dir < DIRECTION_NB; ++dir)
        if (board.lineClass(t, a, dir) == LINE_FOUR) {
            const int b = fourCompletion(board, t, a, dir);
            return b >= 0 && board.shape(b, 1 - a) < SHAPE_FOUR ? b : -1;
        }
    return -1;
}

// Does a three-three square of the attacker's count as a threat of these kinds:
// under WITH_THREES it must win, the defender having no square that makes a
// four, so that after the attacker's stone there it can block only one of the
// two threes and the other becomes an open four; under CONTESTED_THREES any
// will do.
bool threeThreeStands(const ShapeBoard& board, int a, Threats kinds) {
    return (kinds == Threats::CONTESTED_THREES ||
            (kinds == Threats::WITH_THREES && board.countAtLeast(1 - a, SHAPE_FOUR) == 0)) &&
           board.count(a, SHAPE_THREE_THREE) > 0;
}

// The kinds of threat that win whatever the defender's fours do: a block that
// leaves one of them standing loses, while one that leaves only a contested
// three-three square must be searched.
Threats winningKinds(Threats kinds) { return kinds == Threats::CONTESTED_THREES ? Threats::WITH_THREES : kinds; }

// An open-four or double-four square of the attacker's stays one with a stone
// of the defender's on c: a block there leaves a winning square standing, known
// without playing it (most blocks of a threat's reach are such).
bool winningSquareOutlasts(const ShapeBoard& board, int a, int c) {
    for (Shape shape : {SHAPE_OPEN_FOUR, SHAPE_FOUR_FOUR})
        for (std::int16_t w : board.squares(a, shape))
            if (w != c) {
                const Shape after = board.shapeWith(w, a, c, 1 - a);
                if (after == SHAPE_OPEN_FOUR || after == SHAPE_FOUR_FOUR)
                    return true;
            }
    return false;
}

// A defender's stone here makes a square of its own that makes a four.
bool makesFourSquare(const ShapeBoard& board, int s, int d) {
    for (int dir = 0; dir < DIRECTION_NB; ++dir)
        if (board.lineClass(s, d, dir) >= LINE_CLOSED_THREE)
            return true;
    return false;
}

} // namespace

bool threatStands(const ShapeBoard& board, int attacker, Threats kinds) {
    if (winningSquares(board, attacker) > 0)
        return true;
    if (kinds == Threats::OPEN_FOURS)
        return false;
    for (std::int16_t t : board.squares(attacker, SHAPE_FOUR_THREE))
        if (kinds == Threats::ANY_FOUR_THREE || fourThreeBlock(board, t, attacker) >= 0)
            return true;
    return threeThreeStands(board, attacker, kinds);
}

bool noThreatAfter(const ShapeBoard& board, int attacker, int move) {
    // One stone changes one line of a square, by one step at most: an open two
    // to a three, a closed three to a four, a three to a four, a double four or
    // an open four. Each of those squares has two lines of a three or more, or
    // one of a double or open four, so before the stone it had a three or a
    // four in a line already: only a square whose shape is a three or more can
    // become one.
    if (board.rule() != Rule::FREESTYLE)
        return false;
    for (int shape = SHAPE_THREE; shape < SHAPE_NB; ++shape)
        for (std::int16_t w : board.squares(attacker, static_cast<Shape>(shape)))
            if (w != move) {
                const Shape after = board.shapeWith(w, attacker, move, attacker);
                if (after == SHAPE_THREE_THREE || after >= SHAPE_FOUR_THREE)
                    return false;
            }
    return true;
}

int threatBlocks(const ShapeBoard& board, int attacker, std::int16_t* out, Threats kinds) {
    const int a = attacker, d = 1 - a;
    std::int16_t targets[PRO_SQUARE_NB];
    std::int16_t blocksOfFour[PRO_SQUARE_NB];
    int targetCount = 0;
    for (Shape shape : {SHAPE_OPEN_FOUR, SHAPE_FOUR_FOUR})
        for (std::int16_t t : board.squares(a, shape)) {
            blocksOfFour[targetCount] = -1;
            targets[targetCount++] = t;
        }
    for (std::int16_t t : kinds == Threats::OPEN_FOURS ? std::span<const std::int16_t>{}
                                                        : board.squares(a, SHAPE_FOUR_THREE)) {
        const int b = kinds == Threats::ANY_FOUR_THREE ? -1 : fourThreeBlock(board, t, a);
        if (b >= 0 || kinds == Threats::ANY_FOUR_THREE) {
            blocksOfFour[targetCount] = static_cast<std::int16_t>(b);
            targets[targetCount++] = t;
        }
    }
    // Three-three squares last: the blocks of the others come first in the list.
    const int firstThreeThree = targetCount;
    if (threeThreeStands(board, a, kinds))
        for (std::int16_t t : board.squares(a, SHAPE_THREE_THREE)) {
            blocksOfFour[targetCount] = -1;
            targets[targetCount++] = t;
        }
    if (targetCount == 0)
        return 0;
    // Every square that gives the defender a square making a four takes away
    // all of the three-three squares at once.
    std::int16_t fourMakers[PRO_SQUARE_NB];
    int fourMakerCount = 0;
    if (targetCount > firstThreeThree)
        for (Shape shape : {SHAPE_CLOSED_THREE, SHAPE_TWO_TWO, SHAPE_THREE, SHAPE_THREE_THREE})
            for (std::int16_t s : board.squares(d, shape))
                if (makesFourSquare(board, s, d))
                    fourMakers[fourMakerCount++] = s;
    // hits[s]: the targets whose reach holds s; mark[s]: the last target that
    // counted it, so a square counts once per target.
    std::uint16_t hits[PRO_SQUARE_NB] = {};
    std::int16_t mark[PRO_SQUARE_NB];
    std::fill(mark, mark + PRO_SQUARE_NB, -1);
    std::int16_t firstReach[PRO_SQUARE_NB];
    int firstCount = 0;
    for (int i = 0; i < targetCount; ++i) {
        auto reach = [&](int s) {
            if (mark[s] == i)
                return;
            mark[s] = static_cast<std::int16_t>(i);
            ++hits[s];
            if (i == 0)
                firstReach[firstCount++] = static_cast<std::int16_t>(s);
        };
        const int w = targets[i];
        reach(w);
        const bool threeThree = i >= firstThreeThree;
        if (threeThree)
            for (int j = 0; j < fourMakerCount; ++j)
                reach(fourMakers[j]);
        for (int dir = 0; dir < DIRECTION_NB; ++dir) {
            // A three-three square falls only to a stone on one of its threes.
            if (threeThree && board.lineClass(w, a, dir) != LINE_THREE)
                continue;
            for (int k = -4; k <= 4; ++k) {
                const int x = proColumnOf(w) + k * DX[dir], y = proRowOf(w) + k * DY[dir];
                if (k != 0 && onGrid(x, y) && board.isEmpty(proSquareOf(x, y)))
                    reach(proSquareOf(x, y));
            }
        }
        // A four-three square also falls to a stone that makes the block of its
        // four a four of the defender's: the other empty squares of each run of
        // five through the block that holds two of the defender's stones and
        // none of the attacker's (the square itself counted as the attacker's).
        const int b = blocksOfFour[i];
        if (b < 0)
            continue;
        for (int dir = 0; dir < DIRECTION_NB; ++dir)
            for (int start = -4; start <= 0; ++start) {
                int defenders = 0, empties = 0;
                int emptySquares[5];
                bool open = true;
                for (int j = start; j < start + 5 && open; ++j) {
                    const int x = proColumnOf(b) + j * DX[dir], y = proRowOf(b) + j * DY[dir];
                    if (!board.onBoard(x, y)) {
                        open = false;
                        break;
                    }
                    const int s = proSquareOf(x, y);
                    if (s == w || board.owner(s) == a)
                        open = false;
                    else if (board.owner(s) == d)
                        ++defenders;
                    else if (s != b)
                        emptySquares[empties++] = s;
                }
                if (open && defenders == 2)
                    for (int j = 0; j < empties; ++j)
                        reach(emptySquares[j]);
            }
    }
    int n = 0;
    for (int j = 0; j < firstCount; ++j)
        if (hits[firstReach[j]] >= targetCount)
            out[n++] = firstReach[j];
    return n;
}

namespace {

// Insertion sort of moves[from, to) by the value of the square to the side to
// move, and half as much to the other side, highest first: the attacker's own
// strongest squares lead (over the labelled positions this proves the same VCFs
// in a tenth of the nodes), and a square that also spoils the defender's lines
// comes next.
void sortByValue(const ShapeBoard& board, std::int16_t* moves, int from, int to) {
    const int me = board.sideToMove();
    int values[PRO_SQUARE_NB];
    for (int i = from; i < to; ++i)
        values[i] = board.pairValue(moves[i], me);
    for (int i = from + 1; i < to; ++i) {
        const std::int16_t m = moves[i];
        const int v = values[i];
        int j = i;
        for (; j > from && values[j - 1] < v; --j) {
            moves[j] = moves[j - 1];
            values[j] = values[j - 1];
        }
        moves[j] = m;
        values[j] = v;
    }
}

// Appends the moves that may make a four-three or three-three square that
// wins: the empty squares within four of a square with a four along a line
// where it has an open two (the stone may make that an open three), or with an
// open three along a line where it has a closed three, another open three (the
// stone may make that a four) or an open two (the stone may make that a second
// open three; only while the defender has no square that makes a four, unless
// contested three-three squares count). Only squares not listed yet; with
// `allowed`, only those it marks.
int appendThreatSquareMakers(const ShapeBoard& board, int a, std::int16_t* moves, int n, const bool* allowed,
                             bool contested) {
    bool listed[PRO_SQUARE_NB] = {};
    for (int i = 0; i < n; ++i)
        listed[moves[i]] = true;
    auto alongLine = [&](int t, int dir) {
        for (int k = -4; k <= 4; ++k) {
            const int x = proColumnOf(t) + k * DX[dir], y = proRowOf(t) + k * DY[dir];
            if (k == 0 || !onGrid(x, y))
                continue;
            const int s = proSquareOf(x, y);
            if (board.isEmpty(s) && !listed[s] && (!allowed || allowed[s])) {
                listed[s] = true;
                moves[n++] = static_cast<std::int16_t>(s);
            }
        }
    };
    for (std::int16_t t : board.squares(a, SHAPE_FOUR))
        for (int dir = 0; dir < DIRECTION_NB; ++dir)
            if (board.lineClass(t, a, dir) == LINE_OPEN_TWO)
                alongLine(t, dir);
    for (Shape shape : {SHAPE_THREE, SHAPE_THREE_THREE})
        for (std::int16_t t : board.squares(a, shape))
            for (int dir = 0; dir < DIRECTION_NB; ++dir) {
                const LineClass c = board.lineClass(t, a, dir);
                if (c == LINE_CLOSED_THREE || (c == LINE_THREE && shape == SHAPE_THREE_THREE))
                    alongLine(t, dir);
            }
    // Three-three squares in the making: an open-three square with an open two
    // along another line, while the defender has no square that makes a four
    // (a stone that makes the three-three square seldom takes those away).
    if (contested || board.countAtLeast(1 - a, SHAPE_FOUR) == 0)
        for (std::int16_t t : board.squares(a, SHAPE_THREE))
            for (int dir = 0; dir < DIRECTION_NB; ++dir)
                if (board.lineClass(t, a, dir) == LINE_OPEN_TWO)
                    alongLine(t, dir);
    return n;
}

} // namespace

ThreatSearch::ThreatSearch(std::size_t tableBytes) { resize(tableBytes); }

void ThreatSearch::resize(std::size_t tableBytes) {
    // A quarter for the proof-number search (its table and its children's buffer), the rest for the
    // depth-first results; a table too small to hold the buffer twice over does without it.
    const std::size_t childBytes = static_cast<std::size_t>(MAX_THREAT_LINE) * PN_CHILDREN * sizeof(PnChild);
    const std::size_t pnBytes = tableBytes / 4 >= 2 * childBytes ? tableBytes / 4 - childBytes : 0;
    const std::size_t entries = std::max<std::size_t>(1, (tableBytes - (pnBytes ? tableBytes / 4 : 0)) / sizeof(Entry));
    table_.reset();  // the old tables go before the new ones come, so the peak stays at one set
    pnTable_.reset();
    pnChildren_.reset();
    table_ = std::make_unique<Entry[]>(entries);
    entries_ = entries;
    pnEntries_ = pnBytes / sizeof(PnEntry);
    if (pnEntries_ > 0) {
        pnTable_ = std::make_unique<PnEntry[]>(pnEntries_);
        pnChildren_ = std::make_unique<PnChild[]>(static_cast<std::size_t>(MAX_THREAT_LINE) * PN_CHILDREN);
    }
    clear();
}

void ThreatSearch::clear() {
    for (std::size_t i = 0; i < entries_; ++i)
        table_[i] = Entry{0, -1, EMPTY, 0};
    for (std::size_t i = 0; i < pnEntries_; ++i)
        pnTable_[i] = PnEntry{0, 0, 0};
}

std::size_t ThreatSearch::tableBytes() const {
    const std::size_t childBytes =
        pnEntries_ > 0 ? static_cast<std::size_t>(MAX_THREAT_LINE) * PN_CHILDREN * sizeof(PnChild) : 0;
    return entries_ * sizeof(Entry) + pnEntries_ * sizeof(PnEntry) + childBytes;
}

ThreatSearch::Entry* ThreatSearch::probe(std::uint64_t key) {
    Entry& e = table_[slotOf(key, entries_)];
    return e.result != EMPTY && e.key == key ? &e : nullptr;
}

void ThreatSearch::store(std::uint64_t key, std::uint8_t result, int threes, int move) {
    Entry& e = table_[slotOf(key, entries_)];
    // A proven win is worth more than any failure: keep it against one.
    if (e.result == WIN && result == FAIL && e.key != key)
        return;
    e = Entry{key, static_cast<std::int16_t>(move), result, static_cast<std::uint8_t>(threes)};
}

bool ThreatSearch::run(ShapeBoard& board, int threes, std::uint64_t nodeBudget, ThreatLine* line) {
    board_ = &board;
    attacker_ = board.sideToMove();
    budget_ = nodeBudget;
    aborted_ = false;
    wantLine_ = line != nullptr;
    const bool won = attack(0, threes);
    if (won && line) {
        line->length = pvLength_[0];
        for (int i = 0; i < pvLength_[0]; ++i)
            line->moves[i] = pv_[0][i];
    }
    return won;
}

bool ThreatSearch::vcf(ShapeBoard& board, std::uint64_t nodeBudget, ThreatLine* line) {
    const ShapeBoard::SumsPaused noSums(board);
    nodes_ = 0;
    return run(board, 0, nodeBudget, line);
}

bool ThreatSearch::vct(ShapeBoard& board, std::uint64_t nodeBudget, ThreatLine* line, int maxThrees) {
    const ShapeBoard::SumsPaused noSums(board);
    nodes_ = 0;
    // Fours alone first: cheap, and their lines are the shortest. The deepening
    // has part of the budget; the rest goes to the proof-number search, which
    // follows long lines of threats that the deepening cannot afford.
    const bool split = nodeBudget >= proofSearchFrom_;
    // n * p / 100 without the product's overflow.
    const std::uint64_t deepeningBudget =
        split ? nodeBudget / 100 * deepeningPercent_ + nodeBudget % 100 * deepeningPercent_ / 100 : nodeBudget;
    bool leftOut = false;
    for (int threes = 0; threes <= maxThrees; ++threes) {
        const std::uint64_t limitsBefore = limitHits_;
        if (run(board, threes, deepeningBudget, line))
            return true;
        // Nothing was left out for want of threes: a deeper search would repeat this one.
        if (aborted_ || limitHits_ == limitsBefore) {
            leftOut = aborted_;
            break;
        }
        leftOut = threes == maxThrees;
    }
    if (!split || !leftOut || pnEntries_ == 0 || !proofSearch(board, nodeBudget - nodeBudget / EXTRACTION_SHARE))
        return false;
    if (!line)
        return true;
    // The line: the depth-first search again, along the proof's winning moves.
    return run(board, MAX_THREAT_LINE, nodeBudget, line);
}

bool ThreatSearch::tryAttack(int ply, int move, int nextThrees, bool mustThreaten) {
    ShapeBoard& board = *board_;
    if (mustThreaten && noThreatAfter(board, attacker_, move))
        return false;
    board.play(move);
    const bool won =
        (!mustThreaten || threatStands(board, attacker_, threatKinds(nextThrees))) && defend(ply + 1, nextThrees);
    board.undo();
    if (won) {
        lineThrough(ply, move);
    }
    return won;
}

// The attacker's moves at an attack node where neither side has a five to play
// and the defender at most one to block: the block alone, or the fours and, with
// threes left, the threats, strongest groups first. Moves from firstTested on
// are threats only if playing them makes a winning square. Returns the count, or
// -1 when the budget ran out in the defender's VCF check.
int ThreatSearch::attackMoves(int ply, int threes, std::int16_t* moves, int& firstTested) {
    ShapeBoard& board = *board_;
    const int a = attacker_, d = 1 - a;
    const int defenderFives = board.count(d, SHAPE_FIVE);
    int n = 0;
    firstTested = PRO_SQUARE_NB;
    if (defenderFives == 1) {
        // The block is forced whatever it makes; if it is no threat, the defender
        // moves again against the threats still standing.
        moves[n++] = board.squares(d, SHAPE_FIVE)[0];
    } else {
        n = appendSquares(board, a, SHAPE_OPEN_FOUR, moves, n);
        n = appendSquares(board, a, SHAPE_FOUR_FOUR, moves, n);
        n = appendSquares(board, a, SHAPE_FOUR_THREE, moves, n);
        const int sorted = n;
        const bool anyThree = board.count(a, SHAPE_THREE) + board.count(a, SHAPE_THREE_THREE) > 0;
        // A three gives the defender a free move: with a VCF of its own it wins,
        // unless the three stands on that VCF's line or blocks the defender's
        // open-four squares. (A three that breaks the VCF from elsewhere is left
        // out: a missed win at worst.)
        bool threesUseful = threes > 0 && anyThree;
        bool onlyOnLine = false;
        bool onLine[PRO_SQUARE_NB];
        if (threesUseful) {
            board.playNull();
            attacker_ = d;
            const bool lineWanted = wantLine_;
            wantLine_ = true;
            const bool defenderWins = attack(ply + 1, 0);
            wantLine_ = lineWanted;
            attacker_ = a;
            board.undo();
            if (aborted_)
                return -1;
            if (defenderWins) {
                onlyOnLine = true;
                std::fill(onLine, onLine + PRO_SQUARE_NB, false);
                for (int i = 0; i < pvLength_[ply + 1]; ++i)
                    onLine[pv_[ply + 1][i]] = true;
                // Against an open three of the defender, its blocks as well.
                std::int16_t blocks[PRO_SQUARE_NB];
                const int blockCount = threatBlocks(board, d, blocks, Threats::OPEN_FOURS);
                for (int i = 0; i < blockCount; ++i)
                    onLine[blocks[i]] = true;
            }
        }
        auto appendThrees = [&](Shape shape) {
            for (std::int16_t s : board.squares(a, shape))
                if (!onlyOnLine || onLine[s])
                    moves[n++] = s;
        };
        if (threesUseful)
            appendThrees(SHAPE_THREE_THREE);
        n = appendSquares(board, a, SHAPE_FOUR, moves, n);
        if (threesUseful) {
            appendThrees(SHAPE_THREE);
            // Closed threes that may make a double-four square: threats only when
            // they do, which playing them tells.
            firstTested = n;
            appendThrees(SHAPE_CLOSED_THREE);
            for (std::int16_t s : board.squares(a, SHAPE_TWO_TWO))
                for (int dir = 0; dir < DIRECTION_NB; ++dir)
                    if (board.lineClass(s, a, dir) == LINE_CLOSED_THREE && (!onlyOnLine || onLine[s])) {
                        moves[n++] = s;
                        break;
                    }
            n = appendThreatSquareMakers(board, a, moves, n, onlyOnLine ? onLine : nullptr, contestedThreeThrees_);
        } else if (threes == 0 && (anyThree || board.count(a, SHAPE_CLOSED_THREE) > 0)) {
            ++limitHits_;
        }
        // Within each group, the squares worth most to both sides first.
        sortByValue(board, moves, sorted, firstTested < n ? firstTested : n);
        if (firstTested < n)
            sortByValue(board, moves, firstTested, n);
    }
    return n;
}

// The attacker to move, with at most `threes` open threes left to play.
bool ThreatSearch::attack(int ply, int threes) {
    ShapeBoard& board = *board_;
    const int a = attacker_, d = 1 - a;
    if (!enterNode(ply))
        return false;
    if (board.count(a, SHAPE_FIVE) > 0) {
        pv_[ply][0] = board.squares(a, SHAPE_FIVE)[0];
        pvLength_[ply] = 1;
        return true;
    }
    const int defenderFives = board.count(d, SHAPE_FIVE);
    if (defenderFives >= 2)
        return false;
    // Room for a move, the reply and the five.
    if (ply + 3 > MAX_THREAT_LINE) {
        ++truncations_;
        return false;
    }
    const std::uint64_t key = board.key();
    int ttMove = -1;
    if (const Entry* e = probe(key)) {
        if (e->result == WIN) {
            if (!wantLine_)
                return true;
            ttMove = e->move;
        } else if (e->threes >= threes) {
            if (e->threes != ANY_THREES)
                ++limitHits_;
            return false;
        }
    }

    const std::uint64_t truncationsBefore = truncations_;
    const std::uint64_t limitsBefore = limitHits_;
    std::int16_t moves[PRO_SQUARE_NB];
    int firstTested = PRO_SQUARE_NB;
    const int n = attackMoves(ply, threes, moves, firstTested);
    if (n < 0)
        return false;
    if (ttMove >= 0)
        for (int i = 1; i < n; ++i)
            if (moves[i] == ttMove) {
                std::swap(moves[0], moves[i]);
                break;
            }

    for (int i = 0; i < n; ++i) {
        const int m = moves[i];
        const Shape shape = board.shape(m, a);
        const bool tested = i >= firstTested;
        const int nextThrees = (tested || isThreeShape(shape)) && threes > 0 ? threes - 1 : threes;
        const bool won = tryAttack(ply, m, nextThrees, tested);
        if (aborted_)
            return false;
        if (won) {
            store(key, WIN, threes, m);
            return true;
        }
    }
    if (truncations_ == truncationsBefore)
        store(key, FAIL, limitHits_ == limitsBefore ? ANY_THREES : threes, -1);
    return false;
}

// The defender's replies to a standing threat of the attacker's (a winning
// square, no five) that must be refuted, for the proof-number search: each block of the winning squares
// that leaves none standing or makes a four of its own, then the defender's
// other fours, which the attacker must answer. Any other reply loses to a
// winning square. firstBlock is the first block looked at, -1 when none.
int ThreatSearch::defenderReplies(std::int16_t* out, int& firstBlock) {
    ShapeBoard& board = *board_;
    const int a = attacker_, d = 1 - a;
    std::int16_t kills[PRO_SQUARE_NB];
    const Threats kinds = threatKinds(1);
    const int killCount = threatBlocks(board, a, kills, kinds);
    firstBlock = killCount > 0 ? kills[0] : -1;
    bool listed[PRO_SQUARE_NB] = {};
    int n = 0;
    for (int i = 0; i < killCount; ++i) {
        const int c = kills[i];
        listed[c] = true;
        const bool defenderFour = isFourShape(board.shape(c, d));
        if (!defenderFour && winningSquareOutlasts(board, a, c))
            continue;
        board.play(c);
        const bool holds = defenderFour || !threatStands(board, a, winningKinds(kinds));
        board.undo();
        if (holds)
            out[n++] = static_cast<std::int16_t>(c);
    }
    for (int sh = SHAPE_FOUR; sh <= SHAPE_OPEN_FOUR; ++sh)
        for (std::int16_t s : board.squares(d, static_cast<Shape>(sh)))
            if (!listed[s]) {
                listed[s] = true;
                out[n++] = s;
            }
    return n;
}

// The defender to move after the attacker's threat.
bool ThreatSearch::defend(int ply, int threes) {
    ShapeBoard& board = *board_;
    const int a = attacker_, d = 1 - a;
    if (!enterNode(ply))
        return false;
    if (board.count(d, SHAPE_FIVE) > 0)
        return false;
    const int attackerFives = board.count(a, SHAPE_FIVE);
    if (attackerFives >= 2) {
        pv_[ply][0] = board.squares(a, SHAPE_FIVE)[0];
        pv_[ply][1] = board.squares(a, SHAPE_FIVE)[1];
        pvLength_[ply] = 2;
        return true;
    }
    // Renju: the one block is a square black may not play.
    if (board.fiveStands(a)) {
        pv_[ply][0] = board.squares(a, SHAPE_FIVE)[0];
        pvLength_[ply] = 1;
        return true;
    }
    auto follow = [&](int reply) {
        board.play(reply);
        const bool won = attack(ply + 1, threes);
        board.undo();
        if (won && pvLength_[ply + 1] + 1 > pvLength_[ply]) {
            lineThrough(ply, reply);
        }
        return won;
    };
    if (attackerFives == 1)
        return follow(board.squares(a, SHAPE_FIVE)[0]);

    const Threats kinds = threatKinds(threes);
    if (!threatStands(board, a, kinds))
        return false;  // no threat stands: the defender has a free move
    // Each block is searched as soon as it is found to hold, so a refutation ends the node before the
    // other blocks are played at all (gathering them first, as the proof-number search must, costs
    // this search about half its speed).
    std::int16_t kills[PRO_SQUARE_NB];
    const int killCount = threatBlocks(board, a, kills, kinds);
    const int firstBlock = killCount > 0 ? kills[0] : -1;
    bool tried[PRO_SQUARE_NB] = {};
    for (int i = 0; i < killCount; ++i) {
        const int c = kills[i];
        tried[c] = true;
        const bool defenderFour = isFourShape(board.shape(c, d));
        if (!defenderFour && winningSquareOutlasts(board, a, c))
            continue;  // it loses to the square left standing: nothing to search
        board.play(c);
        const bool holds = defenderFour || !threatStands(board, a, winningKinds(kinds));
        bool won = true;
        if (holds)
            won = attack(ply + 1, threes);
        board.undo();
        if (aborted_ || !won)
            return false;
        if (holds && pvLength_[ply + 1] + 1 > pvLength_[ply]) {
            lineThrough(ply, c);
        }
    }
    // The defender's own fours, which the attacker must answer.
    std::int16_t fours[PRO_SQUARE_NB];
    int fourCount = 0;
    for (int sh = SHAPE_FOUR; sh <= SHAPE_OPEN_FOUR; ++sh)
        fourCount = appendSquares(board, d, static_cast<Shape>(sh), fours, fourCount);
    for (int i = 0; i < fourCount; ++i) {
        if (tried[fours[i]])
            continue;
        const bool won = follow(fours[i]);
        if (aborted_ || !won)
            return false;
    }
    // Every reply that could matter is refuted; any other leaves a winning square
    // standing. When none needed searching, the line shows one such reply.
    if (pvLength_[ply] == 0 && wantLine_) {
        int reply = firstBlock;
        for (int s = 0; reply < 0 && s < PRO_SQUARE_NB; ++s)
            if (board.isEmpty(s))
                reply = s;
        if (reply < 0 || !follow(reply))
            return false;
    }
    return true;
}

int ThreatSearch::opponentThreat(ShapeBoard& board, bool withThrees, std::uint64_t nodeBudget, int* defences,
                                 int maxDefences) {
    board.playNull();
    const bool found = withThrees ? vct(board, nodeBudget, &threatLine_) : vcf(board, nodeBudget, &threatLine_);
    if (!found) {
        board.undo();
        threatLine_.length = 0;
        return 0;
    }
    bool seen[PRO_SQUARE_NB] = {};
    int n = 0;
    auto add = [&](int s) {
        if (n < maxDefences && s >= 0 && s < PRO_SQUARE_NB && !seen[s] && board.isEmpty(s)) {
            seen[s] = true;
            defences[n++] = s;
        }
    };
    for (int i = 0; i < threatLine_.length; ++i)
        add(threatLine_.moves[i]);
    // The blocks of each three along the line (a four's block is the reply
    // already listed), replayed after the null move.
    const int opponent = board.sideToMove();
    int played = 0;
    for (int i = 0; i + 1 < threatLine_.length; i += 2) {
        board.play(threatLine_.moves[i]);
        ++played;
        if (board.count(opponent, SHAPE_FIVE) == 0) {
            std::int16_t blocks[PRO_SQUARE_NB];
            const int blockCount =
                threatBlocks(board, opponent, blocks, withThrees ? threatKinds(1) : Threats::BY_FOURS);
            for (int k = 0; k < blockCount; ++k)
                add(blocks[k]);
        }
        board.play(threatLine_.moves[i + 1]);
        ++played;
    }
    while (played-- > 0)
        board.undo();
    board.undo();
    const int me = board.sideToMove();
    for (int sh = SHAPE_FOUR; sh <= SHAPE_FIVE; ++sh)
        for (std::int16_t s : board.squares(me, static_cast<Shape>(sh)))
            add(s);
    return n;
}

} // namespace kelmo
