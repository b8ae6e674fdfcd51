// ProSearch: forced replies, proven wins with lines that replay, the root's refusal of moves that hand the
// opponent a forced five, and a search that is repeatable under node and depth caps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"
#include "board/shape_board.h"
#include "referee.h"
#include "support/board_diagram.h"
#include "threat/threat_search.h"

namespace kelmo {
namespace {

constexpr std::size_t TABLE_BYTES = std::size_t{8} << 20;

std::vector<Stone> diagramStones(const char* diagram, int originX, int originY) {
    std::vector<Stone> stones;
    std::string error;
    EXPECT_TRUE(test::parseProDiagram(diagram, originX, originY, stones, error)) << error;
    return stones;
}

std::string squareText(int square) {
    return square < 0 ? "none" : std::to_string(proColumnOf(square)) + "," + std::to_string(proRowOf(square));
}

ProLimits depthLimit(int depth) {
    ProLimits limits;
    limits.maxDepth = depth;
    return limits;
}

// True when the line replays on a plain grid: moves on empty squares, alternating from the side to move,
// the last completing five and no earlier one.
bool replays(const std::vector<Stone>& stones, int sideToMove, const ThreatLine& line) {
    std::vector<int> cells(PRO_SQUARE_NB, -1);
    for (const Stone& s : stones)
        cells[s.square] = s.player;
    int player = sideToMove;
    for (int i = 0; i < line.length; ++i) {
        const int s = line.moves[i];
        if (s < 0 || s >= PRO_SQUARE_NB || cells[s] != -1)
            return false;
        cells[s] = player;
        if (referee::completesFive(cells, s) != (i == line.length - 1))
            return false;
        player ^= 1;
    }
    return line.length % 2 == 1;
}

// Whether the opponent of the side to move, after `move`, can force a five (VCF, or VCT when asked).
bool opponentWinsAfter(const std::vector<Stone>& stones, int sideToMove, int move, bool withThrees) {
    ShapeBoard board;
    board.setUp(stones, sideToMove);
    board.play(move);
    ThreatSearch threats(std::size_t{4} << 20);
    return withThrees ? threats.vct(board, 2000000, nullptr) : threats.vcf(board, 2000000, nullptr);
}

struct ReplyCase {
    const char* name;
    const char* diagram;  // first cell on (4, 6)
    int sideToMove;
    std::vector<int> answers;  // squares any of which is right
};

// Positions where only a few moves are right, whatever the evaluation thinks of the others.
const ReplyCase REPLY_CASES[] = {
    {"own five beats blocking the opponent's",
     R"(
        . . . . . . . . .
        . x x x x . . . .
        . . . . . . . . .
        . o o o o . . . .
        . . . . . . . . .
     )",
     1, {proSquareOf(4, 7), proSquareOf(9, 7)}},
    {"the opponent's four is blocked",
     R"(
        . . . . . . . . .
        x o o o o . . . .
        . . . . . . . . .
        . x x . x . . . .
        . . . . . . . . .
     )",
     1, {proSquareOf(9, 7)}},
    {"a split four is blocked in its gap",
     R"(
        . . . . . . . . .
        . o o . o o . . .
        . . x . . x . . .
        . x . . . . . . .
     )",
     1, {proSquareOf(7, 7)}},
    {"an open three is stopped at one of its ends",
     R"(
        . . . . . . . . . .
        . . . . . . . . . .
        . . . o o o . . . .
        . . . . . . . . . .
        . . x . . . x . . .
        . . . . . . . . . .
     )",
     1, {proSquareOf(6, 8), proSquareOf(10, 8)}},
    {"a four-three square of the opponent's is taken or its four blocked",
     R"(
        . . . . . . . . .
        x o o o . . . . .
        . . x x . . . . .
        . . . . o . . . .
        . . . . o . . x .
        . . . . . . . . .
     )",
     1, {proSquareOf(8, 7), proSquareOf(9, 7), proSquareOf(8, 8), proSquareOf(8, 11)}},
};

TEST(ProSearchReplies, PlaysTheOnlyRightMoves) {
    for (const ReplyCase& c : REPLY_CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<Stone> stones = diagramStones(c.diagram, 4, 6);
        ProSearch search(TABLE_BYTES);
        const ProResult r = search.search(stones, c.sideToMove, depthLimit(6), nullptr);
        EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), r.square), c.answers.end())
            << "played " << squareText(r.square);
        if (!r.provenWin) {
            EXPECT_FALSE(opponentWinsAfter(stones, c.sideToMove, r.square, true)) << "played " << squareText(r.square);
        }
    }
}

TEST(ProSearchReplies, AFiveIsPlayedAsAProvenWinOfOnePly) {
    const std::vector<Stone> stones = diagramStones(R"(
        o o o . .
        . x x x x
    )", 5, 5);
    ProSearch search(TABLE_BYTES);
    const ProResult r = search.search(stones, 1, depthLimit(4), nullptr);
    EXPECT_TRUE(r.square == proSquareOf(5, 6) || r.square == proSquareOf(10, 6)) << squareText(r.square);
    EXPECT_TRUE(r.provenWin);
    EXPECT_EQ(r.winLine.length, 1);
    EXPECT_EQ(r.last.mateIn, 1);
    EXPECT_TRUE(replays(stones, 1, r.winLine));
}

TEST(ProSearchReplies, AnEmptyBoardGetsTheCentre) {
    ProSearch search(TABLE_BYTES);
    EXPECT_EQ(search.search({}, 0, depthLimit(3), nullptr).square, proSquareOf(10, 10));
    EXPECT_EQ(search.search({}, 1, depthLimit(3), nullptr).square, proSquareOf(10, 10));
}

// On a smaller board every move, proven lines included, stays on it: node-capped self-play to the end.
TEST(ProSearchBoardSize, SelfPlayOnSmallerBoardsStaysOnTheBoard) {
    // Small threat budgets: the edges are the point here, and the sanitizer suite runs this too.
    ProParams params;
    for (Budget* b : {&params.threats.rootVcf, &params.threats.rootVct, &params.threats.rootThreat,
                      &params.threats.rootThreatVct, &params.threats.safety, &params.threats.safetyVct,
                      &params.threats.safetyVctNoThreat, &params.threats.safetyVctThreat, &params.threats.verifyNoThreat,
                      &params.threats.verify, &params.threats.quietThreat, &params.threats.quietAnswer})
        b->fixed = 3000;
    for (int size : {10, 15}) {
        ProSearch search(TABLE_BYTES);
        search.setParams(params);
        search.setBoardSize(size);
        std::vector<Stone> stones;
        std::vector<int> cells(PRO_SQUARE_NB, -1);
        int side = 0;
        bool five = false;
        while (!five && static_cast<int>(stones.size()) < std::min(size * size, 60)) {
            const ProResult r = search.search(stones, side, ProLimits{0, 0, 2000, 0}, nullptr);
            ASSERT_GE(r.square, 0) << "size " << size;
            ASSERT_LT(proColumnOf(r.square), size) << "size " << size << " move " << stones.size();
            ASSERT_LT(proRowOf(r.square), size) << "size " << size << " move " << stones.size();
            ASSERT_EQ(cells[r.square], -1) << "size " << size << " move " << stones.size();
            if (stones.empty()) {
                EXPECT_EQ(r.square, proSquareOf(size / 2, size / 2));
            }
            for (int i = 0; i < r.winLine.length; ++i) {
                EXPECT_TRUE(proColumnOf(r.winLine.moves[i]) < size && proRowOf(r.winLine.moves[i]) < size);
            }
            stones.push_back({r.square, side});
            cells[r.square] = side;
            five = referee::completesFive(cells, r.square);
            side ^= 1;
        }
    }
}

// The opponent (o) wins by fours if x passes: o plays 5,10 (a four; x must take 6,10), then 5,7 makes two
// fours at once. Nothing on the board shows it as one shape: each of those squares makes a single four.
// x has a promising shape of its own on the right, which a search blind to the threat would play.
const char* const HIDDEN_VCF = R"(
    . . . . . . . . . . . . . . .
    . . . . . x . . . . . . . . .
    . . . . . . . . . . . . . . .
    . . . . . . o o o x . . . . .
    . . . . . o . . . . . . . . .
    . . . . . o . . . . . x . x .
    . o o o . . . . . . . . x . .
    . . . . . x . . . . . . . . .
    . . . . . . . . . . . . . . .
)";

TEST(ProSearchSafety, NeverPlaysAMoveAfterWhichTheOpponentWinsByFours) {
    const std::vector<Stone> stones = diagramStones(HIDDEN_VCF, 0, 4);
    // The fixture does what it says: o's threat is real and a move away from it loses.
    {
        ShapeBoard board;
        board.setUp(stones, 1);
        board.playNull();
        ThreatSearch threats(std::size_t{1} << 20);
        ASSERT_TRUE(threats.vcf(board, 100000, nullptr));
        ASSERT_TRUE(opponentWinsAfter(stones, 1, proSquareOf(13, 8), false));
    }
    for (int depth : {1, 2, 5}) {
        ProSearch search(TABLE_BYTES);
        const ProResult r = search.search(stones, 1, depthLimit(depth), nullptr);
        EXPECT_FALSE(opponentWinsAfter(stones, 1, r.square, false))
            << "depth " << depth << " played " << squareText(r.square);
    }
}

// Positions from self-play games, just before the move that lost: the opponent would win by threes and fours
// if the side to move passed, and only two of the fifty-odd squares in play hold against it (counted with the
// threat search at a far larger budget than the brain's).
const char* const THREATENED_POSITIONS[] = {
    "13,9 9,12 9,10 10,11 13,11 10,12 10,10 11,10 8,13 8,11",
    "7,7 8,7 13,10 9,6 11,10 8,8 12,10 10,10",
    "13,8 8,11 12,12 10,11 11,9 11,8 10,9 9,9 9,11 8,10",
};

std::vector<Stone> gameStones(const char* moves, int& sideToMove) {
    std::vector<Stone> stones;
    int x, y, used;
    int count = 0;
    for (const char* p = moves; std::sscanf(p, " %d,%d%n", &x, &y, &used) == 2; p += used)
        stones.push_back({proSquareOf(x, y), count++ % 2});
    sideToMove = count % 2;
    return stones;
}

// The checks' budgets where the look behind a pass shows nothing cut to the least, its answers checked first:
// none of it may apply where that look does show a threat.
ProParams boldChecks() {
    ProParams params;
    params.threats.safetyVctNoThreat.fixed = 1;
    params.threats.verifyNoThreat.fixed = 1;
    params.threats.safetyVctThreat.fixed = 100000;
    params.root.answersFirst = 1;
    return params;
}

// The root's checks for the opponent's VCT one way or the other: every move before the search, or each move
// only once it would lead (lazyThreeChecks).
ProParams threeChecks(bool lazy) {
    ProParams params;
    params.root.lazyThreeChecks = lazy ? 1 : 0;
    return params;
}

struct NamedParams {
    const char* name;
    ProParams params;
};

// The side to move's VCF at every leaf with a four to make, plain fours too (built in, only where a
// four-three or better is among them).
ProParams vcfAtEveryFour() {
    ProParams params;
    params.threats.horizonPlainFours = params.threats.horizon;
    params.threats.horizonManyPlainFours = params.threats.horizon;
    return params;
}

TEST(ProSearchSafety, AThreatOfThreesAndFoursIsAnsweredWithAMoveThatHolds) {
    const NamedParams variants[] = {
        {"checks before the search", threeChecks(false)},
        {"checks once a move leads", threeChecks(true)},
        {"bold checks", boldChecks()},
        {"a VCF at every leaf with a four", vcfAtEveryFour()},
    };
    for (const char* moves : THREATENED_POSITIONS) {
        SCOPED_TRACE(moves);
        int side = 0;
        const std::vector<Stone> stones = gameStones(moves, side);
        {
            ShapeBoard board;
            board.setUp(stones, side);
            board.playNull();
            ThreatSearch threats(std::size_t{4} << 20);
            ASSERT_TRUE(threats.vct(board, 2000000, nullptr)) << "the fixture's threat is gone";
        }
        for (const NamedParams& variant : variants)
            for (int depth : {1, 4}) {
                ProSearch search(TABLE_BYTES);
                search.setParams(variant.params);
                const ProResult r = search.search(stones, side, depthLimit(depth), nullptr);
                EXPECT_FALSE(opponentWinsAfter(stones, side, r.square, true))
                    << variant.name << ", depth " << depth << " played " << squareText(r.square);
            }
    }
}

// A position from a match, before the move that lost: every square the search lists by shape, and every
// answer to the threat behind a pass, loses to threes and fours; one square in play holds (8,5, a block
// well ahead of the threat). The brain has to look past its list to find it.
const char* const ONE_QUIET_DEFENCE = "9,7 11,12 12,11 8,7 7,12 9,6 7,8 7,4 8,8 7,6 9,8 10,8 7,9 10,6 6,6 11,6 8,6 "
                                      "12,6 13,6";

TEST(ProSearchSafety, WhenEveryListedMoveLosesTheOtherSquaresAreTried) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(ONE_QUIET_DEFENCE, side);
    ASSERT_FALSE(opponentWinsAfter(stones, side, proSquareOf(8, 5), true)) << "the fixture's defence is gone";
    // Checked before the search, the listed moves all lose at once; checked as they lead, each is found lost
    // in turn, and the search ends on a lost move: either way the squares beyond the list are tried.
    for (const bool lazy : {false, true})
        for (int depth : {1, 4}) {
            ProSearch search(TABLE_BYTES);
            search.setParams(threeChecks(lazy));
            const ProResult r = search.search(stones, side, depthLimit(depth), nullptr);
            EXPECT_FALSE(opponentWinsAfter(stones, side, r.square, true))
                << (lazy ? "checks once a move leads, " : "") << "depth " << depth << " played "
                << squareText(r.square);
        }
}

// The hard limit the time rule sets for a turn of one second, the game's time unlimited.
std::uint64_t oneSecondHardMs(const ProParams& params, const std::vector<Stone>& stones) {
    constexpr std::int32_t NO_GAME_LIMIT = 2147483647;
    return static_cast<std::uint64_t>(
        proTurnBudget(NO_GAME_LIMIT, 1000, static_cast<int>(stones.size()), params.time).hardMs);
}

// A position from a game where the side to move wins by threes and fours (labelled a mate in 17 by an
// independent search): it stands for the opponent's win after a root move of the brain's. The brain's check
// of a root move at a turn of one second (the hard limit the time rule sets, at the check's nodes a
// millisecond) has to see such a win: the deepening over the number of threes alone does not within that
// budget, the proof-number search brought in at the brain's built-in threshold does, and its line replays.
TEST(ProSearchSafety, ARootMovesCheckAtOneSecondSeesALongLineOfThreats) {
    const ProParams params;
    int side = 0;
    const std::vector<Stone> stones =
        gameStones("9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6", side);
    const std::uint64_t checkNodes = oneSecondHardMs(params, stones) * params.threats.safetyVct.perMs;
    ShapeBoard board;
    board.setUp(stones, side);
    ThreatSearch threats(std::size_t{16} << 20);
    threats.setProofSearchFrom(checkNodes + 1);
    EXPECT_FALSE(threats.vct(board, checkNodes, nullptr)) << "the deepening alone proves it: a weaker fixture";
    threats.clear();
    threats.setProofSearchFrom(params.threats.proofSearchFrom);
    ThreatLine line;
    ASSERT_TRUE(threats.vct(board, checkNodes, &line)) << checkNodes << " nodes";
    EXPECT_GE(line.length, 15);
    EXPECT_TRUE(replays(stones, side, line));
}

// Nine stones from a game in which the side to move wins by a line of threes and fours 39 plies long: the
// kind of win the brain's first look at its own VCT, before the deepening starts, must convert at a turn of
// one second. Found there, the win is played at once with its line; missed, the deepening scores the
// position as merely better and may play a move that lets it go. A third of the look's budget is not enough.
TEST(ProSearchWins, TheFirstLookAtOneSecondProvesALongLineOfThrees) {
    const ProParams params;
    int side = 0;
    const std::vector<Stone> stones = gameStones("13,9 9,12 9,10 10,11 13,11 10,13 13,10 13,12 11,10", side);
    const std::uint64_t lookNodes = oneSecondHardMs(params, stones) * params.threats.rootVct.perMs;
    ShapeBoard board;
    board.setUp(stones, side);
    const auto look = [&](std::uint64_t nodes, ThreatLine& line) {
        ThreatSearch threats(std::size_t{16} << 20);
        threats.setProofSearchFrom(params.threats.proofSearchFrom);
        threats.setDeepeningPercent(params.threats.deepeningPercent);
        return threats.vct(board, nodes, &line);
    };
    ThreatLine line;
    EXPECT_FALSE(look(lookNodes / 3, line)) << "a third of the budget proves it: a weaker fixture";
    ASSERT_TRUE(look(lookNodes, line)) << lookNodes << " nodes";
    EXPECT_GE(line.length, 31);
    EXPECT_TRUE(replays(stones, side, line));
}

// Positions from real games where the side to move forces a five (labelled by an independent search).
const char* const WIN_POSITIONS[] = {
    "10,13 7,9 8,9 8,8 6,10 6,8 7,10 8,10 9,11 9,8 7,8 8,11 9,10 10,11 9,13 9,14 9,12 9,9 7,13 6,13",
    "8,13 8,8 10,9 9,7 8,11 9,10 8,12 8,10 10,10 9,11 10,8 10,11 8,14 8,15 10,6 10,7 11,12 9,8 9,9",
    "13,9 9,12 9,10 10,11 13,11 8,13 11,10 10,10 13,12 13,10 10,9 12,11 11,9 14,9 11,12 15,8 16,7 11,11",
    "12,13 11,8 11,7 7,7 10,7 9,7 10,8 10,6 9,9 12,6 7,11 8,10 10,9 11,5 10,10 10,11 12,4 7,9 8,8 7,8 7,6 6,8 "
    "9,11 5,7 4,6",
};

TEST(ProSearchWins, GamePositionsAreWonWithALineThatReplays) {
    const NamedParams variants[] = {
        {"built in", ProParams{}},
        {"a VCF at every leaf with a four", vcfAtEveryFour()},
    };
    for (const NamedParams& variant : variants)
        for (const char* moves : WIN_POSITIONS) {
            SCOPED_TRACE(std::string(variant.name) + ": " + moves);
            int side = 0;
            const std::vector<Stone> stones = gameStones(moves, side);
            ProSearch search(TABLE_BYTES);
            search.setParams(variant.params);
            ProLimits limits;
            limits.maxDepth = 8;
            limits.nodeCap = 2000000;
            const ProResult r = search.search(stones, side, limits, nullptr);
            ASSERT_TRUE(r.provenWin || r.last.mateIn > 0) << "played " << squareText(r.square);
            if (r.provenWin) {
                EXPECT_EQ(r.winLine.moves[0], r.square);
                EXPECT_TRUE(replays(stones, side, r.winLine));
                EXPECT_EQ(r.last.mateIn, r.winLine.length);
            } else {
                // A mate the search found shows its moves down to the five.
                ThreatLine pv;
                pv.length = r.last.pvLength;
                std::copy(r.last.pv, r.last.pv + r.last.pvLength, pv.moves);
                EXPECT_EQ(pv.length, r.last.mateIn);
                EXPECT_TRUE(replays(stones, side, pv));
            }
            EXPECT_FALSE(opponentWinsAfter(stones, side, r.square, false));
        }
}

// o has two four-threes (its three in the row with a two in the column at (6,7) and at (14,7)), x no four
// and no way to spoil both: every move of x's leaves o a four-three at the leaf a ply below, and the VCF
// there sees the five. Whether the leaves with plain fours alone look too does not matter here.
TEST(ProSearchHorizon, ALeafWithAFourThreeToMakeSeesItsWin) {
    const std::vector<Stone> stones = diagramStones(R"(
        . . . . . . . . . . . . . . . .
        . . . . o . . . . . . . o . . .
        . . . . o . . . . . . . o . . .
        x o o o . . . . x o o o . . . .
        . . . . . . . . . . . . . . . .
        . . . . . . . . . . . . . . . .
    )", 2, 4);
    {
        ShapeBoard board;
        board.setUp(stones, 1);
        ASSERT_EQ(board.shape(proSquareOf(6, 7), 0), SHAPE_FOUR_THREE) << "the fixture's first four-three";
        ASSERT_EQ(board.shape(proSquareOf(14, 7), 0), SHAPE_FOUR_THREE) << "the fixture's second four-three";
    }
    const NamedParams variants[] = {
        {"built in", ProParams{}},
        {"a VCF at every leaf with a four", vcfAtEveryFour()},
    };
    for (const NamedParams& variant : variants) {
        SCOPED_TRACE(variant.name);
        ProSearch search(TABLE_BYTES);
        search.setParams(variant.params);
        const ProResult r = search.search(stones, 1, depthLimit(1), nullptr);
        EXPECT_LT(r.last.mateIn, 0) << "played " << squareText(r.square) << ", score " << r.last.score;
    }
}

// Twice the same plain-four VCF, too far apart for one stone to spoil both: o's four at the right end of
// its upper row also closes a three in the column above, and the square below it then fours in that column
// and on the lower row at once. Every four o can make is a plain one, four in each copy, so at the leaf
// after x's move only the many-plain-fours budget applies.
TEST(ProSearchHorizon, ALeafWithManyPlainFoursTakesItsOwnBudget) {
    const std::vector<Stone> stones = diagramStones(R"(
        . . . . . . . . . .
        . . . . . x . . . .
        . . . . x o . . . .
        . . . . . o . . . .
        . x o o o . . . . .
        . . . . . . o o o x
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . . . . . .
        . . . . . x . . . .
        . . . . x o . . . .
        . . . . . o . . . .
        . x o o o . . . . .
        . . . . . . o o o x
    )", 2, 1);
    {
        ShapeBoard board;
        board.setUp(stones, 1);
        ASSERT_EQ(board.count(0, SHAPE_FOUR), 8) << "the fixture's plain fours";
        ASSERT_EQ(board.countAtLeast(0, SHAPE_FOUR), 8) << "a four-three or better in the fixture";
        ASSERT_EQ(board.countAtLeast(1, SHAPE_FOUR), 0) << "a four of the defender's in the fixture";
    }
    struct Case {
        const char* name;
        std::uint64_t twoPlainFours;
        std::uint64_t manyPlainFours;
        bool mated;
    };
    const Case cases[] = {
        {"no VCF at plain-four leaves", 0, 0, false},
        {"a budget where there are many", 0, 20, true},
        {"a budget where there are two", 20, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProParams params;
        params.threats.horizonPlainFours = c.twoPlainFours;
        params.threats.horizonManyPlainFours = c.manyPlainFours;
        ProSearch search(TABLE_BYTES);
        search.setParams(params);
        const ProResult r = search.search(stones, 1, depthLimit(1), nullptr);
        EXPECT_EQ(r.last.mateIn < 0, c.mated) << "played " << squareText(r.square) << ", score " << r.last.score;
    }
}

// A win from a real game whose first move makes no threat of its own: it blocks the opponent's four, after
// which a threat of the side to move's own stands and wins against every reply. The threat search from the
// position finds nothing, as after the block it looks only for threats.
const char* const QUIET_FIRST_WIN =
    "9,7 11,12 12,11 8,7 7,12 8,9 8,8 6,9 11,11 7,8 9,6 6,7 9,10 9,9 7,9 6,10 6,8 5,6 4,5 5,10 4,11 5,7 10,6";

TEST(ProSearchWins, AWinBehindAQuietMoveIsProvenInTwoStepsAndItsLineReplays) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET_FIRST_WIN, side);
    {
        ShapeBoard board;
        board.setUp(stones, side);
        ThreatSearch threats(TABLE_BYTES);
        ASSERT_FALSE(threats.vct(board, 2000000, nullptr)) << "the threat search alone now sees this win";
    }
    ProSearch search(TABLE_BYTES);
    const ProResult r = search.search(stones, side, depthLimit(4), nullptr);
    ASSERT_TRUE(r.provenWin) << "played " << squareText(r.square);
    EXPECT_EQ(r.winLine.moves[0], r.square);
    EXPECT_EQ(r.last.mateIn, r.winLine.length);
    EXPECT_TRUE(replays(stones, side, r.winLine));
    // The claim holds against every answer, not only the one its line shows: after each square the threat
    // search would name, each four of the opponent's and each of its open threes, the side to move still
    // forces a five.
    ShapeBoard board;
    board.setUp(stones, side);
    board.play(r.square);
    ThreatSearch threats(TABLE_BYTES);
    int answers[PRO_SQUARE_NB];
    const int count = threats.opponentThreat(board, true, 200000, answers, PRO_SQUARE_NB);
    ASSERT_GT(count, 0);
    std::set<int> tried(answers, answers + count);
    for (Shape shape : {SHAPE_THREE, SHAPE_THREE_THREE})
        for (std::int16_t s : board.squares(1 - side, shape))
            tried.insert(s);
    for (int answer : tried) {
        board.play(answer);
        EXPECT_TRUE(board.count(side, SHAPE_FIVE) > 0 || threats.vcf(board, 200000, nullptr) ||
                    threats.vct(board, 200000, nullptr))
            << "after " << squareText(answer);
        board.undo();
    }
}

class Recorder : public ProProgress {
public:
    void iterationDone(const ProIteration& iteration) override { seen.push_back(iteration); }
    std::vector<ProIteration> seen;
};

// The root's VCT looked for again once the deepening scores the position as won: with the first look
// starved, a long win from a game (lines of threes the labels put at 23 and 21 plies) is proven only by the
// second look, and only when some iteration reaches vctAgainFrom.
TEST(ProSearchWins, TheRootsSecondLookProvesAWinOnceTheDeepeningScoresItAsWon) {
    const char* const positions[] = {
        "13,9 9,12 9,10 10,11 13,11 10,13 13,10 13,12 11,10",
        "8,13 8,8 10,9 7,9 9,12 6,10 5,11 9,7 10,6 10,8 7,14 10,11 9,8",
    };
    for (const char* moves : positions) {
        SCOPED_TRACE(moves);
        int side = 0;
        const std::vector<Stone> stones = gameStones(moves, side);
        ProParams params;
        params.threats.rootVcf.fixed = 1;
        params.threats.rootVct.fixed = 1;
        params.threats.rootVctAgain.fixed = 500000;
        auto searchWith = [&](int from, ProProgress* progress = nullptr) {
            params.root.vctAgainFrom = from;
            ProSearch search(TABLE_BYTES);
            search.setParams(params);
            return search.search(stones, side, depthLimit(2), progress);
        };
        Recorder iterations;
        const ProResult without = searchWith(0, &iterations);
        ASSERT_FALSE(without.provenWin);
        ASSERT_FALSE(without.last.mateIn > 0) << "the deepening alone now proves this win";
        int score = 0;
        for (const ProIteration& it : iterations.seen)
            score = std::max(score, it.score);
        ASSERT_GT(score, 0);
        struct Case {
            int from;
            bool proven;
        };
        for (const Case c : {Case{score, true}, Case{1, true}, Case{score + 1, false}}) {
            SCOPED_TRACE("from " + std::to_string(c.from));
            const ProResult r = searchWith(c.from);
            ASSERT_EQ(r.provenWin, c.proven) << "played " << squareText(r.square);
            if (!r.provenWin)
                continue;
            EXPECT_EQ(r.winLine.moves[0], r.square);
            EXPECT_EQ(r.last.mateIn, r.winLine.length);
            EXPECT_TRUE(replays(stones, side, r.winLine));
        }
    }
}

// On the clock the second look is not held to the soft limit: the position already scores as won, so it may
// run until the deepening would stop. Here the soft limit is a millisecond and the hard one a minute: no
// second iteration starts, and the look after the first still proves the long win.
TEST(ProSearchWins, TheRootsSecondLookRunsPastTheSoftLimit) {
    int side = 0;
    const std::vector<Stone> stones = gameStones("13,9 9,12 9,10 10,11 13,11 10,13 13,10 13,12 11,10", side);
    // Every threat search of the turn but the second look on the speed model's floor (a few hundred nodes):
    // too few to see this win, and the checks of the root moves stay quick on a far-off clock.
    ProParams params;
    ThreatBudgets& b = params.threats;
    for (Budget* budget : {&b.rootVcf, &b.rootVct, &b.rootThreat, &b.rootThreatVct, &b.safety, &b.safetyVct,
                           &b.safetyVctNoThreat, &b.safetyVctThreat, &b.verify, &b.verifyNoThreat, &b.quietThreat,
                           &b.quietAnswer})
        budget->perMs = 0;
    ProLimits limits;
    limits.hardMs = 60000;
    limits.softMs = 1;
    limits.maxDepth = 2;
    auto searchWith = [&](int from, ProProgress* progress = nullptr) {
        params.root.vctAgainFrom = from;
        ProSearch search(TABLE_BYTES);
        search.setParams(params);
        return search.search(stones, side, limits, progress);
    };
    Recorder iterations;
    const ProResult without = searchWith(0, &iterations);
    ASSERT_FALSE(without.provenWin) << "the first look now proves this win on the floor's nodes";
    ASSERT_FALSE(iterations.seen.empty());
    const int firstScore = iterations.seen.front().score;
    ASSERT_GT(firstScore, 0);
    const ProResult r = searchWith(firstScore);
    ASSERT_TRUE(r.provenWin) << "played " << squareText(r.square);
    EXPECT_EQ(r.winLine.moves[0], r.square);
    EXPECT_TRUE(replays(stones, side, r.winLine));
}

// A quiet middle game: no proof either way, so the deepening runs its course.
const char* const QUIET = "9,7 11,12 12,11 8,7 7,12 7,8 9,6 9,8 8,8 7,9";

// Where the turn went: the kind of position the root saw, the moves its checks kept, and stage times that
// fit inside the call, with and without a clock. A threatened root taken as quiet (or as forced) would send
// the bench's time split to the wrong row.
TEST(ProSearchStages, TheTurnsStagesNameThePositionAndFitTheTurn) {
    struct Case {
        const char* name;
        const char* moves;
        bool forced;
        bool threatBehindPass;
    };
    const Case cases[] = {
        {"an opening", "9,9 10,10 10,9 9,10", false, false},
        {"a quiet middle game", QUIET, false, true},
        {"a lost game's threat", THREATENED_POSITIONS[0], false, true},
        {"an open three to stop", "9,9 5,5 10,9 5,15 11,9", true, false},
    };
    for (const Case& c : cases)
        for (const bool clocked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (clocked ? ", on the clock" : ", to depth 3"));
            int side = 0;
            const std::vector<Stone> stones = gameStones(c.moves, side);
            ProSearch search(TABLE_BYTES);
            ProLimits limits = depthLimit(3);
            if (clocked) {
                limits.softMs = 500;
                limits.hardMs = 1000;
            }
            const auto start = std::chrono::steady_clock::now();
            const ProResult r = search.search(stones, side, limits, nullptr);
            const std::int64_t wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count();
            const ProStageTimes& t = r.stages;
            EXPECT_EQ(t.forced, c.forced);
            EXPECT_EQ(t.threatBehindPass, c.threatBehindPass);
            EXPECT_GT(t.rootMovesKept, 0);
            EXPECT_LE(t.rootMovesKept, t.rootMoves);
            for (std::int64_t ms : {t.probeMs, t.rootMovesMs, t.checksMs, t.deepeningMs, t.verifyMs})
                EXPECT_GE(ms, 0);
            EXPECT_LE(t.probeMs + t.rootMovesMs + t.checksMs + t.deepeningMs + t.verifyMs, wallMs + 1);
        }
}

TEST(ProSearchIterations, OneReportPerFinishedDepthWithAPrincipalVariationFromTheMove) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    ProSearch search(TABLE_BYTES);
    Recorder recorder;
    const ProResult r = search.search(stones, side, depthLimit(5), &recorder);
    ASSERT_EQ(recorder.seen.size(), 5u);
    std::uint64_t nodes = 0;
    for (std::size_t i = 0; i < recorder.seen.size(); ++i) {
        const ProIteration& it = recorder.seen[i];
        EXPECT_EQ(it.depth, static_cast<int>(i) + 1);
        EXPECT_GE(it.nodes, nodes);
        nodes = it.nodes;
        ASSERT_GE(it.pvLength, 1);
        // The line is playable: distinct empty squares.
        std::set<int> squares(it.pv, it.pv + it.pvLength);
        EXPECT_EQ(squares.size(), static_cast<std::size_t>(it.pvLength));
        for (int s : squares)
            EXPECT_TRUE(std::none_of(stones.begin(), stones.end(), [&](const Stone& st) { return st.square == s; }));
    }
    EXPECT_EQ(r.last.depth, 5);
    EXPECT_EQ(r.square, recorder.seen.back().pv[0]);
    EXPECT_EQ(r.last.mateIn, 0);
}

// Every pruning at its boldest: a pass from depth 1, quiet moves (open threes among them) cut by a small
// margin and after the first few. What the search must still do is what a pruning can spoil: answer the
// forced moves, keep a move that holds against a threat, and claim a mate only with the moves that make it.
ProParams boldPruning() {
    ProParams params;
    params.search.quietBelow = SHAPE_FOUR;
    params.search.nullMoveFromDepth = 1;
    params.search.nullMoveReduction = 1;
    params.search.nullMoveDeepFrom = 4;
    params.search.futilityDepth = 3;
    params.search.futilityMargin = 20;
    params.search.lateMoveDepth = 4;
    params.search.lateMoveBase = 1;
    params.search.lateMovePerDepth = 1;
    params.search.rootReduceFromMove = 1;
    params.search.counterMove = 1;
    return params;
}

// A mate reported without a proof comes with its moves, and they replay.
void expectClaimReplays(const std::vector<Stone>& stones, int side, const ProResult& r) {
    if (r.provenWin) {
        EXPECT_TRUE(replays(stones, side, r.winLine)) << "played " << squareText(r.square);
    } else if (r.last.mateIn > 0) {
        ThreatLine pv;
        pv.length = r.last.pvLength;
        std::copy(r.last.pv, r.last.pv + r.last.pvLength, pv.moves);
        EXPECT_EQ(pv.length, r.last.mateIn);
        EXPECT_TRUE(replays(stones, side, pv)) << "played " << squareText(r.square);
    }
}

TEST(ProSearchPruning, ForcedAnswersDefencesAndWinsStandWithEveryPruningOn) {
    const ProParams params = boldPruning();
    for (const ReplyCase& c : REPLY_CASES) {
        SCOPED_TRACE(c.name);
        const std::vector<Stone> stones = diagramStones(c.diagram, 4, 6);
        ProSearch search(TABLE_BYTES);
        search.setParams(params);
        const ProResult r = search.search(stones, c.sideToMove, depthLimit(6), nullptr);
        EXPECT_NE(std::find(c.answers.begin(), c.answers.end(), r.square), c.answers.end())
            << "played " << squareText(r.square);
        expectClaimReplays(stones, c.sideToMove, r);
    }
    // A game's position with a search that prunes boldly.
    struct Pruned {
        int side = 0;
        std::vector<Stone> stones;
        ProSearch search{TABLE_BYTES};
    };
    auto pruned = [&](const char* moves) {
        auto game = std::make_unique<Pruned>();
        game->stones = gameStones(moves, game->side);
        game->search.setParams(params);
        return game;
    };
    for (const char* moves : THREATENED_POSITIONS) {
        SCOPED_TRACE(moves);
        const auto game = pruned(moves);
        const int side = game->side;
        const std::vector<Stone>& stones = game->stones;
        ProSearch& search = game->search;
        for (int depth : {1, 4}) {
            const ProResult r = search.search(stones, side, depthLimit(depth), nullptr);
            EXPECT_FALSE(opponentWinsAfter(stones, side, r.square, true))
                << "depth " << depth << " played " << squareText(r.square);
            expectClaimReplays(stones, side, r);
        }
    }
    for (const char* moves : WIN_POSITIONS) {
        SCOPED_TRACE(moves);
        const auto game = pruned(moves);
        ProLimits limits;
        limits.maxDepth = 8;
        limits.nodeCap = 2000000;
        const ProResult r = game->search.search(game->stones, game->side, limits, nullptr);
        EXPECT_TRUE(r.provenWin || r.last.mateIn > 0) << "played " << squareText(r.square);
        expectClaimReplays(game->stones, game->side, r);
    }
}

TEST(ProSearchRepeatable, TheSameCapsGiveTheSameSearch) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    for (ProLimits limits : {depthLimit(6), ProLimits{0, 0, 30000, 0}}) {
        ProSearch a(TABLE_BYTES), b(TABLE_BYTES);
        const ProResult ra = a.search(stones, side, limits, nullptr);
        const ProResult rb = b.search(stones, side, limits, nullptr);
        EXPECT_EQ(ra.square, rb.square);
        EXPECT_EQ(ra.last.score, rb.last.score);
        EXPECT_EQ(ra.last.nodes, rb.last.nodes);
        // clear() forgets everything: the same search again from scratch.
        a.clear();
        const ProResult again = a.search(stones, side, limits, nullptr);
        EXPECT_EQ(again.square, ra.square);
        EXPECT_EQ(again.last.nodes, ra.last.nodes);
    }
}

TEST(ProSearchRepeatable, ANodeCapStopsTheSearchNearIt) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    ProSearch search(TABLE_BYTES);
    const ProResult r = search.search(stones, side, ProLimits{0, 0, 20000, 0}, nullptr);
    EXPECT_GE(r.square, 0);
    // The cap is looked at every thousand nodes or so, and a threat search finishes its budget first.
    EXPECT_LT(r.last.nodes, 20000u + 50000u);
}

// The learned values were fitted to freestyle games: under renju they would value a square forbidden to
// black for the double four or three it may not play, and no game of another rule ever weighed them, so the
// search plays on the shapes alone there, whatever the parameters say. The rule is set before and after the
// parameters.
TEST(ProSearchLearned, TheLearnedValuesPlayUnderFreestyleOnly) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    ProParams shapesAlone;
    shapesAlone.learned.patterns = 0;
    ProParams learned;
    learned.learned.patterns = 1;
    for (Rule rule : {Rule::FREESTYLE, Rule::STANDARD, Rule::RENJU, Rule::CARO})
        for (bool ruleFirst : {true, false}) {
            ProSearch plain(TABLE_BYTES), withTable(TABLE_BYTES);
            plain.setRule(rule);
            plain.setParams(shapesAlone);
            if (ruleFirst)
                withTable.setRule(rule);
            withTable.setParams(learned);
            if (!ruleFirst)
                withTable.setRule(rule);
            const ProResult a = plain.search(stones, side, depthLimit(5), nullptr);
            const ProResult b = withTable.search(stones, side, depthLimit(5), nullptr);
            const bool same = a.square == b.square && a.last.score == b.last.score && a.last.nodes == b.last.nodes;
            EXPECT_EQ(same, rule != Rule::FREESTYLE)
                << "rule " << static_cast<int>(rule) << (ruleFirst ? ", rule first" : ", parameters first")
                << ": " << squareText(a.square) << " " << a.last.score << " against " << squareText(b.square) << " "
                << b.last.score;
        }
}

// The learned values' scale reaches the search, set on a fresh search or changed after one at another scale
// alike; at 0 (and no tempo) the learned part adds nothing and the search is the shapes alone, node for node.
TEST(ProSearchLearned, TheScaleOfTheLearnedValuesReachesTheSearch) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    auto withScale = [](int patterns, int percent) {
        ProParams p;
        p.learned.patterns = patterns;
        p.learned.scalePercent = percent;
        p.learned.tempo = 0;
        p.learned.orderPercent = 0;  // the ordering's own values are another test's
        return p;
    };
    // Changed later: the search has played at the full scale first, then forgets its tables.
    auto searchWith = [&](const ProParams& params, bool later) {
        ProSearch search(TABLE_BYTES);
        if (later) {
            search.setParams(withScale(1, 100));
            search.search(stones, side, depthLimit(5), nullptr);
            search.clear();
        }
        search.setParams(params);
        return search.search(stones, side, depthLimit(5), nullptr);
    };
    auto same = [](const ProResult& a, const ProResult& b) {
        return a.square == b.square && a.last.score == b.last.score && a.last.nodes == b.last.nodes;
    };
    const ProResult alone = searchWith(withScale(0, 100), false);
    const ProResult full = searchWith(withScale(1, 100), false);
    const ProResult half = searchWith(withScale(1, 50), false);
    EXPECT_FALSE(same(half, full));
    EXPECT_FALSE(same(half, alone));
    EXPECT_FALSE(same(full, alone));
    for (bool later : {false, true}) {
        const char* how = later ? "changed later" : "set on a fresh search";
        EXPECT_TRUE(same(searchWith(withScale(1, 0), later), alone)) << how;
        EXPECT_TRUE(same(searchWith(withScale(1, 50), later), half)) << how;
    }
}

// The learned ordering values reach the search's ordering under freestyle, set on a fresh search or after a
// search without them alike; under the other rules, and at 0 %, the search orders by the shapes alone, node
// for node.
TEST(ProSearchLearned, TheLearnedOrderingReachesTheSearchUnderFreestyleOnly) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    auto withOrder = [](int percent) {
        ProParams p;
        p.learned.orderPercent = percent;
        return p;
    };
    auto searchWith = [&](Rule rule, int percent, bool later) {
        ProSearch search(TABLE_BYTES);
        search.setRule(rule);
        if (later) {
            search.setParams(withOrder(0));
            search.search(stones, side, depthLimit(5), nullptr);
            search.clear();
        }
        search.setParams(withOrder(percent));
        return search.search(stones, side, depthLimit(5), nullptr);
    };
    auto same = [](const ProResult& a, const ProResult& b) {
        return a.square == b.square && a.last.score == b.last.score && a.last.nodes == b.last.nodes;
    };
    for (Rule rule : {Rule::FREESTYLE, Rule::RENJU}) {
        const ProResult plain = searchWith(rule, 0, false);
        const ProResult ordered = searchWith(rule, 100, false);
        EXPECT_EQ(same(plain, ordered), rule != Rule::FREESTYLE) << "rule " << static_cast<int>(rule);
        EXPECT_TRUE(same(searchWith(rule, 100, true), ordered)) << "rule " << static_cast<int>(rule);
    }
}

TEST(ProSearchTable, ASecondSearchOfTheSamePositionAgreesAndReusesTheTable) {
    int side = 0;
    const std::vector<Stone> stones = gameStones(QUIET, side);
    ProSearch search(TABLE_BYTES);
    const ProResult first = search.search(stones, side, depthLimit(6), nullptr);
    const ProResult second = search.search(stones, side, depthLimit(6), nullptr);
    EXPECT_EQ(second.square, first.square);
    EXPECT_EQ(second.last.score, first.last.score);
    EXPECT_LT(second.last.nodes, first.last.nodes);
}

TEST(ProSearchTable, TablesStayWithinTheBytesGiven) {
    for (std::size_t bytes : {std::size_t{1} << 20, std::size_t{3000000}, std::size_t{100000000}}) {
        ProSearch search(bytes);
        EXPECT_LE(search.tableBytes(), bytes);
        EXPECT_GE(search.tableBytes(), bytes / 4);
        search.resize(bytes / 2);
        EXPECT_LE(search.tableBytes(), bytes / 2);
    }
}

} // namespace
} // namespace kelmo
