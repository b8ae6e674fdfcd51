// Threat search: wins from real games proven with lines that replay on a plain
// board, no claim in quiet positions, every reply to a proven VCT's first move
// still lost, the blocks of a four before the attacker's own threats, and the
// opponent's threat behind a null move with its defences; under renju, white's
// four whose one block is black's double three wins, and under caro a four
// that can only close at both ends is no threat.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/shape_board.h"
#include "referee.h"
#include "support/board_diagram.h"
#include "threat/threat_search.h"

namespace kelmo {
namespace {

// Positions from real games, as their stones in the order played ("x,y", the
// first player's first); the side to move follows from the count. Each row's
// length of the forced line, as an independent search labelled it, is given.
struct WinRow {
    const char* moves;
    int mate;
};

// Won by fours alone.
const WinRow VCF_WINS[] = {
    {"9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6 15,7 16,6 11,11 12,10 15,8 15,6 15,10 15,11 16,7 17,6 14,7 17,7 14,6 14,5 13,10 12,11 16,8 17,9 15,5 16,4 17,8 18,8 16,10 17,11 16,11 10,8 18,13 17,12 13,5 12,4 9,7 10,5 13,4", 9},
    {"9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6 15,7 16,6 11,11 12,10 15,8 15,6 15,10 15,11 16,7 17,6 14,7 17,7 14,6 14,5 13,10 12,11 16,8 17,9 15,5 16,4 17,8 18,8 16,10 17,11 16,11 10,8 18,13 17,12 13,5 12,4 9,7 10,5 13,4 13,3 12,5 11,4 10,7 11,5 14,2", 5},
    {"9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 12,9 14,7 14,8 15,8 16,9 15,10 15,11 16,7 17,6", 9},
    {"9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 12,9 14,7 14,8 15,8 16,9 15,10 15,11 16,7 17,6 15,7 17,7", 7},
};

// Won with open threes among the threats (no win by fours alone).
const WinRow VCT_WINS[] = {
    {"12,13 11,8 11,7 7,7 10,7 9,7 10,8 10,6 9,9 12,6 7,11 8,10 10,9 11,5 10,10 10,11 12,4 7,9 8,8 7,8 7,6 6,8 9,11", 9},
    {"12,13 11,8 11,7 7,7 10,7 9,7 10,8 10,6 9,9 12,6 7,11 8,10 10,9 11,5 10,10 10,11 12,4 7,9 8,8 7,8 7,6 6,8 9,11 5,7 4,6", 9},
    {"12,13 11,8 11,7 7,7 10,7 9,7 10,8 10,6 9,9 12,6 7,11 8,10 10,9 11,5 10,10 10,11 12,4 7,9 8,8 7,8 7,6 6,8 9,11 5,7 4,6 8,7 6,7", 7},
    {"7,10 13,9 12,10 13,8 13,10 14,10 12,8 14,9 12,9 12,7 15,10 13,6 14,11 11,6 10,5 11,8 15,12 16,13 14,5", 9},
    {"10,13 7,9 8,9 8,8 6,10 6,8 7,10 8,10 9,11 9,8 7,8 8,11 9,10 10,11 9,13 9,14 9,12 9,9 7,13 6,13", 7},
    {"10,13 7,9 8,9 8,8 6,10 6,8 7,10 8,10 9,11 9,8 7,8 8,11 9,10 10,11 9,13 9,14 9,12 9,9 7,13 6,13 8,13 11,13", 7},
    {"10,13 7,9 8,9 8,8 11,12 9,7 6,10 9,8 9,14 12,11 9,10 7,8 10,8 6,8 5,8 9,5 10,11", 9},
    {"10,13 7,9 8,9 8,8 11,12 9,7 6,10 9,8 9,14 12,11 9,10 7,8 10,8 6,8 5,8 9,5 10,11 12,13 8,15", 7},
    {"10,13 7,9 8,9 8,8 11,12 9,7 6,10 9,8 9,14 12,11 9,10 7,8 10,8 6,8 5,8 9,5 10,11 12,13 8,15 7,16 9,9 9,6 9,4", 5},
    {"9,7 11,12 12,11 8,7 7,12 7,8 9,6 9,8 8,8 7,9 7,6 8,9 8,6 6,6 10,8 7,5 10,6 11,6 10,7 10,9 9,9 6,7 5,6 6,8 11,9 12,10 11,5 12,4 6,9", 7},
};

// Won through a threat of a four-three square alone (a move after which the
// attacker has no open-four or double-four square, only a four-three square
// whose four's block gives the defender no four): without such threats the
// search finds nothing here. In the second the attacker's block of the
// defender's four is that threat.
const WinRow FOUR_THREE_WINS[] = {
    {"12,13 11,8 11,7 7,7 10,7 12,7 10,9 10,8 9,8 12,8 12,10 13,8 14,8 11,6 14,9 12,6", 11},
    {"12,13 11,8 11,7 7,7 10,7 12,7 10,9 10,8 9,8 12,8 12,10 13,8 14,8 11,6 14,9 12,6 12,9 10,5", 9},
};

// Positions where the independent search found no forced win for either side.
const char* const QUIET[] = {
    "9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9",
    "9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6 15,7 16,6 11,11 12,10 15,8 15,6 15,10 15,11 16,7 17,6 14,7",
    "9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6 15,7 16,6 11,11 12,10 15,8 15,6 15,10 15,11 16,7 17,6 14,7 17,7 14,6 14,5 13,10 12,11 16,8 17,9 15,5",
    "11,13 13,9 11,9 12,9 11,7 11,10 13,8",
    "11,13 13,9 11,9 12,9 11,7 11,8 10,7 12,7 10,8 12,10 12,6 9,9 10,6 10,5 11,6 13,6 10,9 10,10 12,8 8,6 12,5",
    "12,13 11,8 11,7 7,7 10,7 12,7 10,9 10,8",
    "12,13 11,8 11,7 7,7 10,7 9,7 10,8 10,6",
    "7,10 13,9 12,10 13,8 14,10 15,10 14,9 13,7 13,6 14,8",
    "9,7 11,12 12,11 8,7 7,12 8,9",
    "9,7 11,12 12,11 8,7 7,12 7,8 9,6 9,8 8,8 7,9",
    "8,13 8,8 10,9 7,9 9,12 6,10",
    "10,13 9,13 7,10 10,9 12,8 9,10 7,12",
    "10,13 9,11 10,7 11,11 8,11 10,10",
    "10,13 9,11 10,7 11,11 9,7 10,11",
    "12,13 8,12 7,12 9,11 10,15 9,14 11,14 13,12",
    "12,11 11,11 10,7 13,10 7,10 12,10 11,10 13,9",
    "12,11 11,11 10,7 13,10 7,10 12,10 11,10 13,9 14,8 13,12 13,11 12,12 14,12 10,12 9,13 10,10",
    "12,11 11,11 10,7 13,10 7,10 13,8",
    "12,11 11,11 10,7 13,10 7,10 13,8 9,8 8,9 11,10 10,9 13,7 10,12 12,7 11,7 12,10 12,12 10,10 12,8",
    "11,13 10,13 11,8 11,14 12,8 12,15 9,12 14,17 13,16 13,14 13,8",
    "7,13 12,12 13,12 12,13 12,14 13,13 11,11",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 10,11 11,11 12,10 8,13 9,9 10,8 8,11 10,13",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 10,11 11,11 12,10 8,13 9,9 10,8 8,11 10,13 9,13 6,11 8,9 8,8 7,9 6,9 6,8 5,7",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 10,11 11,11 12,10 8,13 9,9 10,8 8,11 10,13 9,13 6,11 8,9 8,8 7,9 6,9 6,8 5,7 11,8 11,9 7,11 9,14 7,12 6,12 6,10 5,9",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 11,11 10,11 10,13 8,9 11,12 10,9",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 11,11 10,11 10,13 8,9 11,12 10,9 10,8 9,9 11,9 11,10 13,10 12,11 9,8 7,8",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 11,11 10,11 10,13 8,9 11,12 10,9 10,8 9,9 11,9 11,10 13,10 12,11 9,8 7,8 6,7 7,9 6,9 7,10 7,11 7,7 7,6 11,8",
    "7,7 8,7 13,10 7,8 9,6 9,8 8,8 9,9",
    "7,7 8,7 13,10 7,8 9,6 9,8 8,8 9,9 10,9 9,10 9,11 8,9 10,11 10,7 7,10 11,6",
};

std::vector<int> parseMoves(const std::string& text) {
    std::vector<int> moves;
    std::istringstream in(text);
    int x, y;
    char comma;
    while (in >> x >> comma >> y)
        moves.push_back(proSquareOf(x, y));
    return moves;
}

void setUp(ShapeBoard& board, const std::vector<int>& moves) {
    std::vector<Stone> stones;
    for (std::size_t i = 0; i < moves.size(); ++i)
        stones.push_back({moves[i], static_cast<int>(i % 2)});
    board.setUp(stones, static_cast<int>(moves.size() % 2));
}

// Replays the line on a plain grid after the stones: every move on an empty
// square, colours alternating from the side to move, five on the last stone and
// on no earlier one. Empty when it replays, else what went wrong.
std::string replayFault(std::vector<int> cells, int sideToMove, const ThreatLine& line) {
    if (line.length < 1 || line.length % 2 == 0)
        return "a line of " + std::to_string(line.length) + " moves";
    int player = sideToMove;
    for (int i = 0; i < line.length; ++i) {
        const int s = line.moves[i];
        if (s < 0 || s >= PRO_SQUARE_NB || cells[s] != -1)
            return "move " + std::to_string(i) + " on an occupied or missing square";
        cells[s] = player;
        if (referee::completesFive(cells, s) != (i == line.length - 1))
            return "five at the wrong move " + std::to_string(i);
        player ^= 1;
    }
    return "";
}

// A plain grid of owners (-1 empty) from stones played in order, or from a board.
std::vector<int> cellsOf(const std::vector<int>& moves) {
    std::vector<int> cells(PRO_SQUARE_NB, -1);
    for (std::size_t i = 0; i < moves.size(); ++i)
        cells[moves[i]] = static_cast<int>(i % 2);
    return cells;
}

std::vector<int> cellsOf(const ShapeBoard& board) {
    std::vector<int> cells(PRO_SQUARE_NB, -1);
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        cells[s] = board.owner(s);
    return cells;
}

// The lines replay on a plain board, and the board comes back as handed in.
// After the attacker's move `first`, every empty square the defender could
// answer with leaves the attacker a five or a VCT the search proves within
// `budget`; each refutation is reported with `context`.
void expectWinAgainstEveryReply(ThreatSearch& search, ShapeBoard& board, int first, std::uint64_t budget,
                                const std::string& context) {
    const int attacker = board.sideToMove();
    board.play(first);
    for (int reply = 0; reply < PRO_SQUARE_NB; ++reply) {
        if (!board.isEmpty(reply))
            continue;
        board.play(reply);
        ASSERT_EQ(board.sideToMove(), attacker);
        const bool stillWon = board.count(attacker, SHAPE_FIVE) > 0 || search.vct(board, budget, nullptr);
        EXPECT_TRUE(stillWon) << context << " then " << proColumnOf(first) << "," << proRowOf(first) << " refuted by "
                              << proColumnOf(reply) << "," << proRowOf(reply);
        board.undo();
    }
    board.undo();
}

TEST(ThreatSearchWins, FoursAloneWinTheVcfRows) {
    ThreatSearch search(1 << 20);
    for (const WinRow& row : VCF_WINS) {
        const std::vector<int> moves = parseMoves(row.moves);
        ShapeBoard board;
        setUp(board, moves);
        const std::uint64_t key = board.key();
        ThreatLine line;
        ASSERT_TRUE(search.vcf(board, 200000, &line)) << row.moves;
        EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "") << row.moves;
        EXPECT_LE(line.length, row.mate + 20) << row.moves;
        EXPECT_EQ(board.key(), key);
        EXPECT_EQ(board.historyLength(), static_cast<int>(moves.size()));
        EXPECT_EQ(board.checkConsistency(), nullptr);
    }
}

TEST(ThreatSearchWins, ThreesAndFoursWinTheVctRows) {
    ThreatSearch search(1 << 20);
    for (const WinRow& row : VCT_WINS) {
        const std::vector<int> moves = parseMoves(row.moves);
        ShapeBoard board;
        setUp(board, moves);
        const std::uint64_t key = board.key();
        ThreatLine line;
        EXPECT_FALSE(search.vcf(board, 200000, &line)) << row.moves;
        ASSERT_TRUE(search.vct(board, 200000, &line)) << row.moves;
        EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "") << row.moves;
        EXPECT_EQ(board.key(), key);
        EXPECT_EQ(board.checkConsistency(), nullptr);
    }
}

// The defences of a three are gathered, not guessed: after a proven VCT's first
// move, whatever the defender plays anywhere on the board, the attacker still
// has a five or a proven VCT.
TEST(ThreatSearchWins, EveryReplyToAProvenVctsFirstMoveStillLoses) {
    ThreatSearch search(1 << 20);
    for (const WinRow& row : VCT_WINS) {
        if (row.mate > 7)
            continue;
        const std::vector<int> moves = parseMoves(row.moves);
        ShapeBoard board;
        setUp(board, moves);
        ThreatLine line;
        ASSERT_TRUE(search.vct(board, 200000, &line)) << row.moves;
        expectWinAgainstEveryReply(search, board, line.moves[0], 200000, row.moves);
    }
}

// The attacker's moves along a line after which its only threat is a
// four-three square.
int fourThreeThreats(ShapeBoard& board, const ThreatLine& line) {
    const int attacker = board.sideToMove();
    int count = 0;
    for (int i = 0; i < line.length; ++i) {
        board.play(line.moves[i]);
        if (i % 2 == 0 && board.count(attacker, SHAPE_FIVE) + board.count(attacker, SHAPE_OPEN_FOUR) +
                                  board.count(attacker, SHAPE_FOUR_FOUR) ==
                              0)
            count += board.count(attacker, SHAPE_FOUR_THREE) > 0;
    }
    for (int i = 0; i < line.length; ++i)
        board.undo();
    return count;
}

TEST(ThreatSearchWins, FourThreeThreatsWinTheirRows) {
    ThreatSearch search(1 << 20);
    for (const WinRow& row : FOUR_THREE_WINS) {
        const std::vector<int> moves = parseMoves(row.moves);
        ShapeBoard board;
        setUp(board, moves);
        const std::uint64_t key = board.key();
        ThreatLine line;
        ASSERT_TRUE(search.vct(board, 200000, &line)) << row.moves;
        EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "") << row.moves;
        EXPECT_GT(fourThreeThreats(board, line), 0) << row.moves;
        EXPECT_EQ(board.key(), key);
        expectWinAgainstEveryReply(search, board, line.moves[0], 200000, row.moves);
        EXPECT_EQ(board.checkConsistency(), nullptr);
    }
}

// Seventeen plies by the label, twenty-nine as found here: ten million nodes of
// deepening over the number of threes do not prove it, the proof-number search
// does within the budget below. Its line replays,
// and whatever the defender answers to its first move, the win stands.
TEST(ThreatSearchWins, ALongLineOfThreatsIsProvenWithinTheBudget) {
    const std::vector<int> moves =
        parseMoves("10,13 9,11 10,7 11,11 8,11 10,10 9,12 7,10 11,14 12,15 8,10 8,12 11,9 12,10 13,9 7,11 7,12 12,12 9,9");
    ThreatSearch search(16 << 20);
    ShapeBoard board;
    setUp(board, moves);
    const std::uint64_t key = board.key();
    ThreatLine line;
    ASSERT_TRUE(search.vct(board, 300000, &line));
    EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "");
    EXPECT_GE(line.length, 21) << "a short line: the fixture no longer needs the long search";
    EXPECT_EQ(board.key(), key);
    EXPECT_EQ(board.checkConsistency(), nullptr);

    expectWinAgainstEveryReply(search, board, line.moves[0], 300000, "the long line");
}

// After x's 8,5 in this game, o wins in 23 plies of threats. A check of 30000 nodes, the size of the pro
// brain's checks of its own candidate moves, does not see it with the deepening alone; with the
// proof-number search brought in from 5000 nodes, the same budget proves it, and the line replays.
TEST(ThreatSearchWins, ALowerProofThresholdFindsALongLineWithinASmallBudget) {
    std::vector<int> moves = parseMoves("7,7 8,7 13,10 9,6 11,10 8,8 12,10 10,10 8,5");
    ShapeBoard board;
    setUp(board, moves);
    ThreatSearch search(16 << 20);
    EXPECT_FALSE(search.vct(board, 30000, nullptr)) << "the deepening alone now proves it: a weaker fixture";
    search.clear();
    search.setProofSearchFrom(5000);
    ThreatLine line;
    ASSERT_TRUE(search.vct(board, 30000, &line));
    EXPECT_LE(search.nodes(), 30000u);
    EXPECT_GE(line.length, 15);
    EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "");
    EXPECT_EQ(board.checkConsistency(), nullptr);
}

// x to move wins in 31 plies of threats here (a stronger search labels it a mate in 15 from 14,6). At the
// pro brain's root budget for a turn of a second, an even split leaves the proof-number search too little
// to prove it; with a quarter for the deepening, the rest proves it within the same budget.
TEST(ThreatSearchWins, TheDeepeningsShareDecidesWhatALongLineGets) {
    std::vector<int> moves = parseMoves(
        "9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9 10,6 13,6 13,8 14,9 14,10 15,9 16,9 14,8 12,6 15,7 16,6");
    ShapeBoard board;
    setUp(board, moves);
    constexpr std::uint64_t BUDGET = 86000;
    ThreatSearch search(16 << 20);
    search.setProofSearchFrom(15000);
    EXPECT_FALSE(search.vct(board, BUDGET, nullptr)) << "the even split now proves it: a weaker fixture";
    search.clear();
    search.setDeepeningPercent(25);
    ThreatLine line;
    ASSERT_TRUE(search.vct(board, BUDGET, &line));
    EXPECT_LE(search.nodes(), BUDGET);
    EXPECT_GE(line.length, 15);
    EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "");
    EXPECT_EQ(board.checkConsistency(), nullptr);
}

// A win that runs through three-three squares while the defender can still make fours (a stronger search
// labels it a win in 15 plies, with 11,12 first): counting only the three-three squares it cannot answer
// with a four, the search does not prove it at any budget it can afford; counting the contested ones and
// searching the defender's fours against them, it does, and whatever the defender answers to the first
// move, the win stands.
TEST(ThreatSearchWins, ContestedThreeThreeSquaresWinWhereTheDefenderCanMakeFours) {
    const std::vector<int> moves = parseMoves("11,13 13,9 11,9 12,9 11,7 11,8 10,7 12,7 10,8 12,10 12,6 9,9 10,6 "
                                              "10,5 11,6 13,6 10,9 10,10 12,8 8,6 12,5 13,4 13,5 14,4 9,8 8,9 "
                                              "14,5 15,5 11,10 8,7 11,11");
    ShapeBoard board;
    setUp(board, moves);
    ThreatSearch search(16 << 20);
    EXPECT_FALSE(search.vct(board, 200000, nullptr)) << "found without contested squares: a weaker fixture";
    search.clear();
    search.setContestedThreeThrees(true);
    ThreatLine line;
    ASSERT_TRUE(search.vct(board, 200000, &line));
    EXPECT_EQ(replayFault(cellsOf(moves), board.sideToMove(), line), "");
    EXPECT_EQ(line.moves[0], proSquareOf(11, 12));
    EXPECT_EQ(board.checkConsistency(), nullptr);
    const int attacker = board.sideToMove();
    bool contested = false;
    for (int i = 0; i < line.length; ++i) {
        board.play(line.moves[i]);
        contested = contested || (i % 2 == 0 && board.count(attacker, SHAPE_THREE_THREE) > 0 &&
                                  board.countAtLeast(1 - attacker, SHAPE_FOUR) > 0);
    }
    for (int i = 0; i < line.length; ++i)
        board.undo();
    EXPECT_TRUE(contested) << "the line no longer makes a three-three square against fours";

    expectWinAgainstEveryReply(search, board, line.moves[0], 200000, "the contested line");
}

// One search's tables serve both sides (the brain asks for its own win and for
// the opponent's behind a pass on the same tables): after a proof, what was
// learnt for the attacker must not read as the defender's win when the
// defender searches from a position of that proof.
TEST(ThreatSearchWins, TheDefendersSearchAfterAProofClaimsNothing) {
    ThreatSearch search(1 << 20);
    for (const WinRow& row : VCT_WINS) {
        const std::vector<int> moves = parseMoves(row.moves);
        ShapeBoard board;
        setUp(board, moves);
        ThreatLine line;
        ASSERT_TRUE(search.vct(board, 200000, &line)) << row.moves;
        ASSERT_TRUE(search.vct(board, 200000, nullptr)) << row.moves;
        board.play(line.moves[0]);
        EXPECT_FALSE(search.vcf(board, 200000, nullptr)) << row.moves;
        EXPECT_FALSE(search.vct(board, 200000, nullptr)) << row.moves;
        board.undo();
    }
}

TEST(ThreatSearchQuiet, NoClaimInQuietPositions) {
    ThreatSearch search(1 << 20);
    ThreatSearch tiny(1);  // one entry: every store replaces the last
    for (const char* row : QUIET) {
        const std::vector<int> moves = parseMoves(row);
        ShapeBoard board;
        setUp(board, moves);
        const std::uint64_t key = board.key();
        ThreatLine line;
        EXPECT_FALSE(search.vcf(board, 50000, &line)) << row;
        EXPECT_FALSE(search.vct(board, 50000, &line)) << row;
        EXPECT_FALSE(tiny.vct(board, 20000, &line)) << row;
        EXPECT_EQ(board.key(), key);
    }
}

TEST(ThreatSearchBudget, AnExhaustedBudgetClaimsNothing) {
    ThreatSearch search(1 << 20);
    const std::vector<int> moves = parseMoves(VCT_WINS[0].moves);
    ShapeBoard board;
    setUp(board, moves);
    EXPECT_FALSE(search.vct(board, 3, nullptr));
    EXPECT_LE(search.nodes(), 4u);
    search.clear();
    EXPECT_TRUE(search.vct(board, 200000, nullptr));
    EXPECT_LE(search.tableBytes(), std::size_t{1} << 20);
}

ShapeBoard diagramBoard(std::string_view diagram, int sideToMove, int originX, int originY) {
    std::vector<Stone> stones;
    std::string error;
    EXPECT_TRUE(test::parseProDiagram(diagram, originX, originY, stones, error)) << error;
    ShapeBoard board;
    board.setUp(stones, sideToMove);
    return board;
}

// An open three wins by fours (the open four), unless the opponent has a four:
// its block comes first, and the three is then stopped.
TEST(ThreatSearchFours, TheOpponentsFourIsBlockedFirst) {
    const char* withFour = R"(
        . . . . . . . . . . x
        . . . . . . . . . . o
        . . . . . . . . . . o
        . . . . . . . . . . o
        . . . . . . . . . . o
        . . . . . . . . . . .
        . . x x x . . . . . .
        . . . . . . . . . . .)";
    const char* withoutFour = R"(
        . . . . . . . . . . x
        . . . . . . . . . . o
        . . . . . . . . . . o
        . . . . . . . . . . o
        . . . . . . . . . . x
        . . . . . . . . . . .
        . . x x x . . . . . .
        . . . . . . . . . . .)";
    ThreatSearch search(1 << 16);
    ThreatLine line;
    ShapeBoard free = diagramBoard(withoutFour, 1, 5, 4);
    ASSERT_TRUE(search.vcf(free, 10000, &line));
    EXPECT_EQ(line.length, 3);
    EXPECT_EQ(replayFault(cellsOf(free), 1, line), "");
    ShapeBoard blocked = diagramBoard(withFour, 1, 5, 4);
    EXPECT_FALSE(search.vcf(blocked, 10000, &line));
    EXPECT_FALSE(search.vct(blocked, 10000, &line));
}

// If x passed, o's open three would become an open four: the defences hold the
// three's blocks, the line replays for o, and a block stops the threat where a
// far move does not.
TEST(ThreatSearchOpponent, ThreatBehindANullMoveAndItsDefences) {
    ShapeBoard board = diagramBoard(R"(
        . . . . . . .
        . . o o o . .
        . . . x . . .
        . . . x . . .)", 1, 5, 8);
    ThreatSearch search(1 << 16);
    const std::uint64_t key = board.key();
    int defences[64];
    const int n = search.opponentThreat(board, false, 10000, defences, 64);
    EXPECT_EQ(board.key(), key);
    ASSERT_GT(n, 0);
    const std::vector<int> list(defences, defences + n);
    for (int block : {proSquareOf(6, 9), proSquareOf(10, 9)})
        EXPECT_NE(std::find(list.begin(), list.end(), block), list.end()) << block;
    EXPECT_EQ(replayFault(cellsOf(board), 0, search.lastThreatLine()), "");

    int stopping = 0;
    for (int d : list) {
        board.play(d);
        if (!search.vcf(board, 10000, nullptr))
            ++stopping;
        board.undo();
    }
    EXPECT_GT(stopping, 0);
    board.play(proSquareOf(0, 0));
    EXPECT_TRUE(search.vcf(board, 10000, nullptr));
    board.undo();

    // A four on the board: its five square is the first defence.
    ShapeBoard four = diagramBoard(R"(
        . . . . . . .
        x o o o o . .
        . . . x . . .
        . . . x . . .)", 1, 5, 8);
    ASSERT_GT(search.opponentThreat(four, false, 10000, defences, 64), 0);
    EXPECT_EQ(defences[0], proSquareOf(10, 9));
    EXPECT_EQ(search.lastThreatLine().length, 1);

    ShapeBoard calm = diagramBoard(R"(
        . o . .
        . . x .)", 1, 5, 8);
    EXPECT_EQ(search.opponentThreat(calm, true, 10000, defences, 64), 0);
}

// A four-three square is a threat only while the block of its four gives the
// defender no four; a three-three square only while the defender has no square
// that makes a four, and only where a three may still be played; counted as
// contested, a three-three square stands whatever fours the defender has. In the
// first four positions x's square (4,5) makes a four closed by o and an open
// three down the column, its four's block is (5,5); in the others (3,7) makes two
// open threes. In every position, each square where o's stone leaves no threat
// standing is among the listed blocks.
TEST(ThreatSearchBlocks, AThreatSquareStandsUnlessTheDefenderGainsAFour) {
    struct Case {
        const char* diagram;
        bool byFours;     // stands as a threat of fours alone
        bool withThrees;  // stands where a three may be played
        bool contested;   // stands as a contested threat
        const char* why;
    };
    const Case cases[] = {
        {R"(
            o x x x . . .
            . . . . x . .
            . . . . x . .
            . . . . . . .
            . . . . . . .)", true, true, true, "the block is free"},
        {R"(
            o x x x . . .
            . . . . x o .
            . . . . x o .
            . . . . . o .
            . . . . . . .)", false, false, false, "the block makes o's open four"},
        {R"(
            o x x x . . .
            . . . . x . .
            . . . . x o .
            . . . . . o .
            . . . . . . .)", true, true, true, "the block makes o's three only: (5,4), (5,6) or (5,9) would make it a four"},
        {R"(
            o x x x . . .
            . . . . x . .
            . . . . x . .
            . . . . o . .
            . . . . . . .)", false, false, false, "the column holds no open three"},
        {R"(
            . . . . . . . .
            . . . . . . . .
            . x x . . . . .
            . . . x . . . .
            . . . x . . . .
            . . . . . . . .
            . . . . . . . .)", false, true, true, "o has no square that makes a four"},
        {R"(
            . . . . . . . .
            . . . . . . . .
            . x x . . . . .
            . . . x . . . .
            . . . x . . . .
            . . . . . . . .
            . . . . . . o .
            . . . . . o . .)", false, true, true, "o's squares that make a three are blocks too"},
        {R"(
            . . . . . . . .
            . . . . . . . .
            . x x . . . . .
            . . . x . . . .
            . . . x . . . .
            . . . . . . . .
            x o o o . . . .)", false, false, true, "(4,11) makes o's four"},
        {R"(
            . . . . . . . .
            . . . . . . . .
            o x x . . . . .
            . . . x . . . .
            . . . x . . . .
            . . . . . . . .
            . . . . . . . .)", false, false, false, "the row holds no open three"},
    };
    for (const Case& c : cases)
        for (const Threats kinds : {Threats::BY_FOURS, Threats::WITH_THREES, Threats::CONTESTED_THREES}) {
            const bool stands = kinds == Threats::BY_FOURS      ? c.byFours
                                : kinds == Threats::WITH_THREES ? c.withThrees
                                                                : c.contested;
            ShapeBoard board = diagramBoard(c.diagram, 0, 0, 5);
            EXPECT_EQ(threatStands(board, 1, kinds), stands) << c.why;
            std::int16_t blocks[PRO_SQUARE_NB];
            const int n = threatBlocks(board, 1, blocks, kinds);
            EXPECT_EQ(n > 0, stands) << c.why;
            const std::vector<int> listed(blocks, blocks + n);
            for (int t = 0; stands && t < PRO_SQUARE_NB; ++t) {
                if (!board.isEmpty(t))
                    continue;
                board.play(t);
                if (!threatStands(board, 1, kinds)) {
                    EXPECT_NE(std::find(listed.begin(), listed.end(), t), listed.end())
                        << c.why << ": " << proColumnOf(t) << "," << proRowOf(t);
                }
                board.undo();
            }
        }
}

// The side to move has a three-three square after which every reply of the
// other side's loses to fours: tried square by square.
bool winsByThreeThree(ThreatSearch& search, ShapeBoard& board) {
    const int me = board.sideToMove();
    const std::vector<std::int16_t> squares(board.squares(me, SHAPE_THREE_THREE).begin(),
                                            board.squares(me, SHAPE_THREE_THREE).end());
    for (const int t : squares) {
        board.play(t);
        bool everyReplyLoses = true;
        for (int s = 0; s < PRO_SQUARE_NB && everyReplyLoses; ++s) {
            if (!board.isEmpty(s))
                continue;
            board.play(s);
            everyReplyLoses = search.vcf(board, 20000, nullptr);
            board.undo();
        }
        board.undo();
        if (everyReplyLoses)
            return true;
    }
    return false;
}

// In positions from seeded random games, whenever a threat of the attacker's
// stands (of fours alone, with a three, or a contested three-three square): every square where the defender's
// stone leaves none standing is among the blocks, and (but for the contested, which the defender's fours may
// still answer) after any other reply that is no four of the defender's, the attacker wins by fours alone or
// by a three-three square and fours.
TEST(ThreatSearchBlocks, EveryOtherReplyLosesToFours) {
    ThreatSearch search(1 << 20);
    int blocksChecked = 0, lossesChecked = 0, threeThreesChecked = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        ShapeBoard board;
        board.play(proSquareOf(10, 10));
        for (int ply = 0; ply < 60; ++ply) {
            const int mover = board.sideToMove();
            if (board.count(0, SHAPE_FIVE) + board.count(1, SHAPE_FIVE) > 0)
                break;
            for (int attacker = 0; attacker < PLAYER_NB; ++attacker)
                for (const Threats kinds : {Threats::BY_FOURS, Threats::WITH_THREES, Threats::CONTESTED_THREES}) {
                const int defender = 1 - attacker;
                if (!threatStands(board, attacker, kinds))
                    continue;
                std::int16_t blocks[PRO_SQUARE_NB];
                const int n = threatBlocks(board, attacker, blocks, kinds);
                const std::vector<int> listed(blocks, blocks + n);
                const bool pass = board.sideToMove() == attacker;
                if (pass)
                    board.playNull();
                int threeThreesHere = 0;
                for (int t = 0; t < PRO_SQUARE_NB; ++t) {
                    if (!board.isEmpty(t))
                        continue;
                    const bool defenderFour = board.shape(t, defender) >= SHAPE_FOUR;
                    board.play(t);
                    if (!threatStands(board, attacker, kinds)) {
                        ++blocksChecked;
                        EXPECT_NE(std::find(listed.begin(), listed.end(), t), listed.end())
                            << "seed " << seed << " square " << t;
                    } else if (!defenderFour && kinds != Threats::CONTESTED_THREES &&
                               std::find(listed.begin(), listed.end(), t) == listed.end()) {
                        ++lossesChecked;
                        const bool byFours = search.vcf(board, 20000, nullptr);
                        EXPECT_TRUE(byFours || kinds == Threats::WITH_THREES) << "seed " << seed << " square " << t;
                        // A three-three win is tried reply by reply, for two
                        // replies of each position: enough to catch a kind of
                        // block left out, and quick.
                        if (!byFours && kinds == Threats::WITH_THREES && ++threeThreesHere <= 2) {
                            ++threeThreesChecked;
                            EXPECT_TRUE(winsByThreeThree(search, board)) << "seed " << seed << " square " << t;
                        }
                    }
                    board.undo();
                }
                if (pass)
                    board.undo();
            }
            ASSERT_EQ(board.sideToMove(), mover);
            board.play(board.inPlay()[rng() % board.inPlayCount()]);
        }
    }
    EXPECT_GT(blocksChecked, 20);
    EXPECT_GT(lossesChecked, 1000);
    EXPECT_GT(threeThreesChecked, 20);
}

// Every square where the defender's stone takes away all of the attacker's
// open-four and double-four squares is among the blocks, in positions from
// seeded random games.
TEST(ThreatSearchBlocks, EveryRealBlockIsListed) {
    int checked = 0;
    for (unsigned seed = 1; seed <= 15; ++seed) {
        std::mt19937 rng(seed);
        ShapeBoard board;
        board.play(proSquareOf(10, 10));
        for (int ply = 0; ply < 60; ++ply) {
            const int mover = board.sideToMove();
            if (board.count(0, SHAPE_FIVE) + board.count(1, SHAPE_FIVE) > 0)
                break;
            for (int attacker = 0; attacker < PLAYER_NB; ++attacker) {
                if (board.count(attacker, SHAPE_OPEN_FOUR) + board.count(attacker, SHAPE_FOUR_FOUR) == 0)
                    continue;
                std::int16_t blocks[PRO_SQUARE_NB];
                const int n = threatBlocks(board, attacker, blocks, Threats::OPEN_FOURS);
                const std::vector<int> listed(blocks, blocks + n);
                const bool pass = board.sideToMove() == attacker;
                if (pass)
                    board.playNull();
                for (int t = 0; t < PRO_SQUARE_NB; ++t) {
                    if (!board.isEmpty(t))
                        continue;
                    board.play(t);
                    if (board.count(attacker, SHAPE_OPEN_FOUR) + board.count(attacker, SHAPE_FOUR_FOUR) == 0) {
                        ++checked;
                        EXPECT_NE(std::find(listed.begin(), listed.end(), t), listed.end())
                            << "seed " << seed << " square " << t;
                    }
                    board.undo();
                }
                if (pass)
                    board.undo();
            }
            ASSERT_EQ(board.sideToMove(), mover);
            board.play(board.inPlay()[rng() % board.inPlayCount()]);
        }
    }
    EXPECT_GT(checked, 20);
}

// A stone said to make no threat makes no three-three square or better for its
// owner (the search then skips playing it), along random games; and the
// stones that do make one are never said not to.
TEST(ThreatSearchBlocks, AStoneSaidToMakeNoThreatMakesNone) {
    int skipped = 0, threats = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        ShapeBoard board;
        board.play(proSquareOf(10, 10));
        for (int ply = 0; ply < 70; ++ply) {
            if (board.count(0, SHAPE_FIVE) + board.count(1, SHAPE_FIVE) > 0)
                break;
            for (int attacker = 0; attacker < PLAYER_NB; ++attacker) {
                const bool pass = board.sideToMove() != attacker;
                if (pass)
                    board.playNull();
                for (int m = 0; m < PRO_SQUARE_NB; ++m) {
                    if (!board.isEmpty(m))
                        continue;
                    const bool none = noThreatAfter(board, attacker, m);
                    board.play(m);
                    bool threatSquare = false;
                    for (int shape : {SHAPE_THREE_THREE, SHAPE_FOUR_THREE, SHAPE_FOUR_FOUR, SHAPE_OPEN_FOUR, SHAPE_FIVE})
                        threatSquare = threatSquare || board.count(attacker, static_cast<Shape>(shape)) > 0;
                    board.undo();
                    skipped += none;
                    threats += threatSquare;
                    ASSERT_FALSE(none && threatSquare) << "seed " << seed << " ply " << ply << " square " << m;
                }
                if (pass)
                    board.undo();
            }
            board.play(board.inPlay()[rng() % board.inPlayCount()]);
        }
    }
    EXPECT_GT(skipped, 10000);
    EXPECT_GT(threats, 1000);
}

// Renju: white (player 1) to move makes a four closed by black at one end; its
// other end, the one block, is black's double three at (7,6), which black may
// not play. Under freestyle black blocks there and nothing is won (black's
// stone at (6,5) closes the four white could make through (7,6) itself).
TEST(ThreatSearchRules, AFourWhoseOneBlockIsForbiddenToBlackWinsUnderRenju) {
    std::vector<Stone> stones = {
        {proSquareOf(7, 4), 0}, {proSquareOf(7, 5), 0}, {proSquareOf(5, 6), 0}, {proSquareOf(6, 6), 0}, {proSquareOf(12, 11), 0},
        {proSquareOf(6, 5), 0}, {proSquareOf(8, 7), 1}, {proSquareOf(9, 8), 1}, {proSquareOf(10, 9), 1}, {proSquareOf(0, 14), 1}, {proSquareOf(14, 0), 1},
    };
    ThreatSearch search(1 << 20);
    auto board = std::make_unique<ShapeBoard>();
    board->resize(15);
    for (Rule rule : {Rule::FREESTYLE, Rule::RENJU}) {
        board->setRule(rule, 0);
        board->setUp(stones, 1);
        search.clear();  // what the tables hold was found under the other rule
        EXPECT_EQ(board->forbiddenForBlack(proSquareOf(7, 6)), rule == Rule::RENJU);
        ThreatLine line;
        EXPECT_EQ(search.vcf(*board, 100000, &line), rule == Rule::RENJU) << ruleName(rule);
        if (rule == Rule::RENJU) {
            ASSERT_GE(line.length, 1);
            EXPECT_EQ(line.moves[0], proSquareOf(11, 10));
        }
    }
}

// Caro: white's three O O O between black's stones can only become a five
// closed at both ends, so no stone beside it makes a four; under standard both do.
TEST(ThreatSearchRules, AFourThatCanOnlyCloseAtBothEndsIsNoThreatUnderCaro) {
    // X . O O O . X on row 7.
    std::vector<Stone> stones = {
        {proSquareOf(2, 7), 0}, {proSquareOf(8, 7), 0}, {proSquareOf(0, 0), 0}, {proSquareOf(14, 14), 0},
        {proSquareOf(4, 7), 1}, {proSquareOf(5, 7), 1}, {proSquareOf(6, 7), 1},
    };
    ThreatSearch search(1 << 20);
    auto board = std::make_unique<ShapeBoard>();
    board->resize(15);
    for (Rule rule : {Rule::STANDARD, Rule::CARO}) {
        board->setRule(rule, 0);
        board->setUp(stones, 1);
        // The square beside the three makes a four under standard; under caro its five would be closed.
        EXPECT_EQ(isFourShape(board->shape(proSquareOf(7, 7), 1)), rule == Rule::STANDARD) << ruleName(rule);
        EXPECT_EQ(isFourShape(board->shape(proSquareOf(3, 7), 1)), rule == Rule::STANDARD) << ruleName(rule);
    }
}

// Random games on boards of several sizes, half of them crowded into the far
// corner, where the edge closes the lines: whatever the threat search claims
// by fours replays on the referee's plain grid, every move on the board's own
// squares, and the board comes back as handed in.
TEST(ThreatSearchSizes, ClaimedFoursReplayOnRandomGamesUpToTheFarEdge) {
    ThreatSearch search(1 << 20);
    std::mt19937 random(2212);
    for (int size : {15, 20, 21, 22}) {
        SCOPED_TRACE("size " + std::to_string(size));
        auto board = std::make_unique<ShapeBoard>();
        board->resize(size);
        int claims = 0;
        for (int game = 0; game < 12; ++game) {
            board->clear();
            std::vector<int> moves;
            const int centre = game % 2 ? size - 3 : size / 2;
            for (int ply = 0; ply < 30; ++ply) {
                int square;
                do {
                    const int x = std::clamp(centre + static_cast<int>(random() % 9) - 4, 0, size - 1);
                    const int y = std::clamp(centre + static_cast<int>(random() % 9) - 4, 0, size - 1);
                    square = proSquareOf(x, y);
                } while (!board->isEmpty(square));
                const bool five = board->shape(square, board->sideToMove()) == SHAPE_FIVE;
                board->play(square);
                moves.push_back(square);
                if (five)
                    break;
                ThreatLine line;
                if (!search.vcf(*board, 20000, &line))
                    continue;
                ++claims;
                for (int i = 0; i < line.length; ++i)
                    ASSERT_TRUE(board->onBoard(proColumnOf(line.moves[i]), proRowOf(line.moves[i])))
                        << "move " << i << " of a claimed line leaves the board";
                ASSERT_EQ(replayFault(cellsOf(moves), board->sideToMove(), line), "") << "game " << game;
                ASSERT_EQ(board->historyLength(), static_cast<int>(moves.size()));
                ASSERT_EQ(board->checkConsistency(), nullptr);
            }
        }
        EXPECT_GT(claims, 0) << "no position of the games had a win by fours to check";
    }
}

} // namespace
} // namespace kelmo
