// ProBrain: the limits and their resets, the table size worked out from
// them, the game kept as stones through BOARD, TURN and BEGIN,
// self-play in which no reply ever lands on a stone, and what analysis GUIs
// add: unlimited levels, the hash size as a memory limit, taking a stone back,
// a position without a search, n-best lists and swap2 steps.
#include "brain/pro_brain.h"
#include "search/memory_use.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <vector>

#include "errorlog/error_log.h"
#include "referee.h"
#include "support/temp_dir.h"

namespace kelmo {
namespace {

// Searches in these tests stop on nodes, and the tables stay small.
constexpr std::uint64_t NODE_CAP = 3000;
constexpr std::size_t TABLE_CAP = 1 << 20;

class ProBrainTest : public ::testing::Test {
protected:
    test::TempDir dir;
    test::ScopedChdir chdir{dir.path()};

    bool errorLogExists() const { return std::filesystem::exists(dir.file(ERROR_LOG_NAME)); }
};

void quick(ProBrain& brain) {
    brain.nodeCap = NODE_CAP;
    brain.tableBytesCap = TABLE_CAP;
}

void expectLimits(const ProBrain& brain, std::int32_t timeLeft, std::int32_t timeoutTurn, std::int32_t maxMemory) {
    EXPECT_EQ(brain.timeLeft(), timeLeft);
    EXPECT_EQ(brain.timeoutTurn(), timeoutTurn);
    EXPECT_EQ(brain.maxMemory(), maxMemory);
}

// The stones as the brain lists them agree with squareIsEmpty, square by
// square (past the board's edge no square is empty), and name no square twice.
void expectGameConsistent(const ProBrain& brain) {
    std::set<int> seen;
    for (const Stone& stone : brain.stones()) {
        ASSERT_GE(stone.square, 0);
        ASSERT_LT(stone.square, PRO_SQUARE_NB);
        EXPECT_TRUE(stone.player == 0 || stone.player == 1);
        EXPECT_TRUE(seen.insert(stone.square).second) << "square " << stone.square << " listed twice";
    }
    for (int square = 0; square < PRO_SQUARE_NB; ++square)
        EXPECT_EQ(brain.squareIsEmpty(square),
                  seen.count(square) == 0 && brain.onBoard(proColumnOf(square), proRowOf(square)))
            << square;
}

int ownerOf(const ProBrain& brain, int square) {
    for (const Stone& stone : brain.stones())
        if (stone.square == square)
            return stone.player;
    return -1;
}

// Every square of the 20 x 20 board but the two corners, in a pattern without three in a row.
std::vector<Stone> almostFullStones() {
    std::vector<Stone> stones;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (!((x == 0 && y == 0) || (x == 19 && y == 19)))
                stones.push_back({proSquareOf(x, y), 1 - ((x + 2 * y) / 2) % 2});
    return stones;
}

// ---- limits ----

TEST_F(ProBrainTest, LimitsStartAtTheDefaultsAndEachCommandKeepsOrResetsThem) {
    ProBrain brain;
    quick(brain);
    expectLimits(brain, DEFAULT_TIME_LEFT, DEFAULT_TIMEOUT_TURN, DEFAULT_MAX_MEMORY);
    for (std::int32_t v : {0, 1, 200, 2147483647}) {
        brain.setTimeLeft(v);
        brain.setTimeoutTurn(v);
        brain.setMaxMemory(v);
        expectLimits(brain, v, v, v);
    }
    for (std::int32_t v : {-1, -1000, -2147483647 - 1}) {
        brain.setTimeLeft(v);
        EXPECT_EQ(brain.timeLeft(), 0) << v;
    }
    // BEGIN, TURN, BOARD and START keep the limits as INFO set them (a GUI
    // sends START before every search, its limits only once).
    brain.setTimeLeft(4321);
    brain.setTimeoutTurn(77);
    brain.setMaxMemory(0);
    ASSERT_EQ(brain.begin(), proSquareOf(10, 10));
    ASSERT_GE(brain.turn(9, 9), 0);
    const std::vector<Stone> body = {{proSquareOf(3, 3), 0}};
    ASSERT_GE(brain.setupBoard(body), 0);
    expectLimits(brain, 4321, 77, 0);
    brain.startGame();
    expectLimits(brain, 4321, 77, 0);
    EXPECT_TRUE(brain.stones().empty());
    EXPECT_FALSE(errorLogExists());
}

// ---- memory ----

TEST(ProTableBytes, TheBudgetAtMostAndNoMoreThanATurnFills) {
    constexpr std::size_t MIB = 1 << 20;
    constexpr std::int32_t LONG_TURN = 1000000;  // the turn's reach out of the way
    constexpr std::int64_t NO_BUDGET_LIMIT = std::int64_t{1} << 40;
    const struct {
        std::int64_t budget;
        std::int32_t timeoutTurn;
        std::size_t bytes;
    } cases[] = {
        {300000000, LONG_TURN, 286 * MIB},       // whole MiB, rounded down
        {100 * MIB, LONG_TURN, 100 * MIB},
        {MIB + 1, LONG_TURN, MIB},
        {MIB - 1, LONG_TURN, MIN_TABLE_BYTES},   // too small for any table: the least one
        {0, LONG_TURN, MIN_TABLE_BYTES},
        {-5, LONG_TURN, MIN_TABLE_BYTES},
        // 32 KiB a millisecond of turn.
        {NO_BUDGET_LIMIT, 300, 9 * MIB},         // 9830400
        {NO_BUDGET_LIMIT, 1000, 31 * MIB},       // 32768000
        {NO_BUDGET_LIMIT, 3000, 93 * MIB},       // 98304000
        {50 * MIB, 3000, 50 * MIB},              // the budget is the smaller
        {NO_BUDGET_LIMIT, 0, MIN_TABLE_BYTES},
        {NO_BUDGET_LIMIT, -1, MIN_TABLE_BYTES},
        {200 * MIB, 2147483647, 200 * MIB},      // no overflow at the largest turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " " + std::to_string(c.timeoutTurn));
        EXPECT_EQ(proTableBytes(c.budget, c.timeoutTurn), c.bytes);
    }
}

TEST_F(ProBrainTest, TablesAreMadeBeforeTheFirstSearchWithinTheLimitAndRemadeOnlyForANewLimit) {
    constexpr std::size_t MIB = 1 << 20;
    ProBrain brain;
    brain.nodeCap = NODE_CAP;
    brain.setTimeLeft(1000000);
    EXPECT_EQ(brain.tableBytes(), 0u) << "tables before any search";
    brain.setMaxMemory(100000000);
    ASSERT_EQ(brain.begin(), proSquareOf(10, 10));
    const std::size_t first = brain.tableBytes();
    EXPECT_GE(first, MIN_TABLE_BYTES);
    EXPECT_LE(first, proTableBytes(searchBudget(100000000, static_cast<std::int64_t>(first)), DEFAULT_TIMEOUT_TURN) + MIB)
        << "the rest of the process measured and left room for";
    EXPECT_LT(first, 98000000u);
    ASSERT_GE(brain.turn(9, 9), 0);
    EXPECT_EQ(brain.tableBytes(), first) << "same limits, same tables";
    // The default limit again; the next search works with it.
    brain.startGame();
    brain.setMaxMemory(DEFAULT_MAX_MEMORY);
    ASSERT_GE(brain.turn(9, 9), 0);
    EXPECT_LT(brain.tableBytes(), std::size_t{DEFAULT_MAX_MEMORY} * 98 / 100);
    // With no limit from the manager the budget is far above what a 3 s turn
    // fills, so the turn decides; then a shorter turn asks for smaller tables.
    brain.setMaxMemory(0);
    ASSERT_GE(brain.turn(12, 12), 0);
    EXPECT_EQ(brain.tableBytes(), 93 * MIB);
    brain.setTimeoutTurn(500);
    ASSERT_GE(brain.turn(13, 13), 0);
    EXPECT_EQ(brain.tableBytes(), 15 * MIB);
    // A limit below what the process already holds leaves no budget: the least
    // tables, and still a move.
    brain.setMaxMemory(1);
    const int reply = brain.turn(14, 14);
    EXPECT_GE(reply, 0);
    EXPECT_EQ(brain.tableBytes(), MIN_TABLE_BYTES);
    // The test cap bounds the tables whatever the limits say.
    brain.tableBytesCap = TABLE_CAP;
    brain.setMaxMemory(0);
    ASSERT_GE(brain.turn(7, 7), 0);
    EXPECT_EQ(brain.tableBytes(), TABLE_CAP);
}

// ---- the game ----

TEST_F(ProBrainTest, BoardSetsUpTheStonesAndRepliesOnAnEmptySquare) {
    ProBrain brain;
    quick(brain);
    brain.setTimeLeft(777);
    ASSERT_GE(brain.turn(0, 0), 0);
    const std::vector<Stone> body = {{proSquareOf(12, 10), 1}, {proSquareOf(9, 9), 0}, {proSquareOf(10, 10), 0},
                                     {proSquareOf(11, 11), 0}};
    const int reply = brain.setupBoard(body);
    ASSERT_GE(reply, 0);
    ASSERT_LT(reply, PRO_SQUARE_NB);
    // The earlier game is gone; the body's stones and the reply are all there is.
    EXPECT_EQ(brain.stones().size(), body.size() + 1);
    for (const Stone& stone : body)
        EXPECT_EQ(ownerOf(brain, stone.square), stone.player);
    EXPECT_EQ(ownerOf(brain, reply), 1);
    EXPECT_TRUE(brain.squareIsEmpty(proSquareOf(0, 0)));
    expectGameConsistent(brain);
    // The opponent's open three (the brain has nothing to answer it with) is
    // stopped only next to one of its ends: a brain that passed the stones'
    // owners the wrong way round would not see it.
    EXPECT_TRUE(reply == proSquareOf(8, 8) || reply == proSquareOf(12, 12)) << reply;
    EXPECT_FALSE(errorLogExists());
}

TEST_F(ProBrainTest, TurnAndBeginPlayBothSidesStones) {
    ProBrain brain;
    quick(brain);
    ASSERT_EQ(brain.begin(), proSquareOf(10, 10));
    const int reply = brain.turn(11, 10);
    ASSERT_GE(reply, 0);
    EXPECT_EQ(ownerOf(brain, proSquareOf(10, 10)), 1);
    EXPECT_EQ(ownerOf(brain, proSquareOf(11, 10)), 0);
    EXPECT_EQ(ownerOf(brain, reply), 1);
    EXPECT_EQ(brain.stones().size(), 3u);
    expectGameConsistent(brain);
    // BEGIN starts a new game whatever stood before.
    ASSERT_EQ(brain.begin(), proSquareOf(10, 10));
    EXPECT_EQ(brain.stones().size(), 1u);
    expectGameConsistent(brain);
}

TEST_F(ProBrainTest, AFullBoardGetsNoMoveAndNothingIsPlayed) {
    ProBrain brain;
    quick(brain);
    std::vector<Stone> stones = almostFullStones();
    const int reply = brain.setupBoard(stones);
    ASSERT_TRUE(reply == proSquareOf(0, 0) || reply == proSquareOf(19, 19)) << reply;
    const int last = reply == proSquareOf(0, 0) ? proSquareOf(19, 19) : proSquareOf(0, 0);
    EXPECT_EQ(brain.turn(proColumnOf(last), proRowOf(last)), -1);
    EXPECT_EQ(brain.stones().size(), std::size_t{20 * 20});
    expectGameConsistent(brain);
    // A BOARD body that fills the board is answered the same way.
    stones.push_back({proSquareOf(0, 0), 0});
    stones.push_back({proSquareOf(19, 19), 1});
    EXPECT_EQ(brain.setupBoard(stones), -1);
    EXPECT_EQ(brain.stones().size(), std::size_t{20 * 20});
    EXPECT_FALSE(errorLogExists());
}

// ---- board size ----

// The sizes the brain plays and the ones it refuses, and what a smaller board
// changes: its centre opens, the squares past its edge are no empty squares
// and hold nothing to take back, and a full smaller board gets no move.
TEST_F(ProBrainTest, ASmallerBoardIsPlayedOnItsOwnSquaresAndOthersAreRefused) {
    struct Case {
        int size;
        bool played;
    };
    for (const Case c : {Case{9, false}, Case{10, true}, Case{15, true}, Case{20, true}, Case{21, true},
                         Case{22, true}, Case{23, false}, Case{0, false}, Case{-15, false}}) {
        ProBrain brain;
        quick(brain);
        ASSERT_TRUE(brain.setBoardSize(17));
        EXPECT_EQ(brain.setBoardSize(c.size), c.played) << c.size;
        EXPECT_EQ(brain.boardSize(), c.played ? c.size : 17) << "a refused size changes nothing: " << c.size;
    }
    ProBrain brain;
    quick(brain);
    ASSERT_TRUE(brain.setBoardSize(15));
    brain.startGame();
    EXPECT_EQ(brain.begin(), proSquareOf(7, 7));
    EXPECT_FALSE(brain.squareIsEmpty(proSquareOf(15, 7)));
    EXPECT_FALSE(brain.onBoard(7, 15));
    EXPECT_FALSE(brain.takeBack(proSquareOf(19, 19)));
    EXPECT_EQ(brain.stones().size(), 1u);
    // Every square of the 10 x 10 board but one taken: the reply is that
    // square (never one past the edge), and the board is then full.
    ASSERT_TRUE(brain.setBoardSize(10));
    std::vector<Stone> stones;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (x != 9 || y != 9)
                stones.push_back({proSquareOf(x, y), ((x + 2 * y) / 2 + y / 2) % 2});
    EXPECT_EQ(brain.setupBoard(stones), proSquareOf(9, 9));
    EXPECT_EQ(brain.stones().size(), 100u);
    EXPECT_FALSE(errorLogExists());
}

// ---- progress ----

class Recorder final : public ProProgress {
public:
    std::vector<ProIteration> iterations;
    void iterationDone(const ProIteration& iteration) override { iterations.push_back(iteration); }
};

TEST_F(ProBrainTest, EachFinishedIterationReachesTheProgressSink) {
    ProBrain brain;
    quick(brain);
    brain.nodeCap = 20000;
    Recorder recorder;
    brain.setProgress(&recorder);
    ASSERT_EQ(brain.begin(), proSquareOf(10, 10));
    recorder.iterations.clear();
    ASSERT_GE(brain.turn(11, 11), 0);
    ASSERT_FALSE(recorder.iterations.empty());
    for (std::size_t i = 1; i < recorder.iterations.size(); ++i)
        EXPECT_GT(recorder.iterations[i].depth, recorder.iterations[i - 1].depth);
    for (const ProIteration& it : recorder.iterations) {
        EXPECT_LE(it.nodes, brain.nodeCap);
        for (int i = 0; i < it.pvLength; ++i) {
            EXPECT_GE(it.pv[i], 0);
            EXPECT_LT(it.pv[i], PRO_SQUARE_NB);
        }
    }
    // Unhooked, the brain reports nowhere.
    brain.setProgress(nullptr);
    recorder.iterations.clear();
    ASSERT_GE(brain.turn(8, 8), 0);
    EXPECT_TRUE(recorder.iterations.empty());
}

TEST_F(ProBrainTest, AProvenWinIsReportedWithItsLine) {
    ProBrain brain;
    quick(brain);
    Recorder recorder;
    brain.setProgress(&recorder);
    const struct {
        const char* what;
        std::vector<Stone> stones;
    } cases[] = {
        // Four in a row, one end open: a five to make.
        {"five", {{proSquareOf(5, 5), 1}, {proSquareOf(6, 5), 1}, {proSquareOf(7, 5), 1}, {proSquareOf(8, 5), 1},
                  {proSquareOf(4, 5), 0}, {proSquareOf(15, 15), 0}, {proSquareOf(16, 16), 0}, {proSquareOf(14, 16), 0}}},
        // An open three with nothing of the opponent's near: an open four, then five.
        {"open three", {{proSquareOf(5, 5), 1}, {proSquareOf(6, 5), 1}, {proSquareOf(7, 5), 1},
                        {proSquareOf(15, 15), 0}, {proSquareOf(16, 16), 0}, {proSquareOf(14, 17), 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.iterations.clear();
        const int reply = brain.setupBoard(c.stones);
        ASSERT_GE(reply, 0);
        ASSERT_FALSE(recorder.iterations.empty());
        const ProIteration& last = recorder.iterations.back();
        EXPECT_GT(last.mateIn, 0);
        ASSERT_GT(last.pvLength, 0);
        EXPECT_EQ(last.pv[0], reply);
    }
}

// ---- self-play ----

// Two pro brains play a whole game, each told the other's moves; a referee
// board checks every reply and ends the game at five or a full board. The
// first two stones (the centre for the first player, openingSquare for the
// second) come in BOARD bodies, so that each game starts differently.
void playGame(ProBrain& first, ProBrain& second, int openingSquare) {
    std::array<int, PRO_SQUARE_NB> cells{};
    ProBrain* players[2] = {&first, &second};
    const int centre = proSquareOf(first.boardSize() / 2, first.boardSize() / 2);
    cells[static_cast<std::size_t>(centre)] = 1;
    cells[static_cast<std::size_t>(openingSquare)] = 2;
    int move = first.setupBoard(std::vector<Stone>{{centre, 1}, {openingSquare, 0}});
    int side = 0;
    for (int stones = 3;; ++stones) {
        ASSERT_GE(move, 0);
        ASSERT_LT(move, PRO_SQUARE_NB);
        ASSERT_TRUE(first.onBoard(proColumnOf(move), proRowOf(move))) << "a reply past the board's edge";
        ASSERT_EQ(cells[static_cast<std::size_t>(move)], 0) << "reply on a stone at " << stones << " stones";
        cells[static_cast<std::size_t>(move)] = side + 1;
        expectGameConsistent(*players[side]);
        if (referee::completesFive(cells, move) || stones == first.boardSize() * first.boardSize())
            break;
        side = 1 - side;
        if (stones == 3)
            move = second.setupBoard(std::vector<Stone>{{centre, 0}, {openingSquare, 1}, {move, 0}});
        else
            move = players[side]->turn(proColumnOf(move), proRowOf(move));
    }
}

TEST_F(ProBrainTest, SelfPlayNeverAnswersOnAStone) {
    const struct {
        const char* what;
        std::uint64_t nodeCap;
        std::int32_t timeoutTurn;
        int opening;
        int size;
    } games[] = {
        {"tiny node cap", 200, 0, proSquareOf(11, 11), 20},
        {"small node cap", 3000, 0, proSquareOf(9, 10), 20},
        {"short turns", 0, 40, proSquareOf(12, 10), 20},
        {"turns shorter than the margin", 0, 5, proSquareOf(10, 12), 20},
        // The largest boards, the second stone on their far corner.
        {"21 x 21, tiny node cap", 200, 0, proSquareOf(20, 20), 21},
        {"22 x 22, small node cap", 3000, 0, proSquareOf(21, 21), 22},
        {"22 x 22, tiny node cap", 200, 0, proSquareOf(21, 0), 22},
    };
    for (const auto& g : games) {
        SCOPED_TRACE(g.what);
        ProBrain first, second;
        for (ProBrain* brain : {&first, &second}) {
            ASSERT_TRUE(brain->setBoardSize(g.size));
            brain->nodeCap = g.nodeCap;
            brain->tableBytesCap = TABLE_CAP;
            brain->setTimeoutTurn(g.timeoutTurn);
            brain->setTimeLeft(100000000);
        }
        playGame(first, second, g.opening);
    }
    EXPECT_FALSE(errorLogExists());
}


// ---- what analysis GUIs add ----

TEST(ProUnlimitedTime, ANegativeTurnOrYixinBoardsPairOnly) {
    const struct {
        std::int32_t turn, match;
        bool unlimited;
    } cases[] = {
        {-1, 0, true},          {-2147483647 - 1, 5, true}, {2000000, 100000000, true},
        {2000000, 0, false},    {2000000, 99999999, false}, {1999999, 100000000, false},
        {0, 0, false},          {0, 100000000, false},      {3000, 180000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unlimitedTime(c.turn, c.match), c.unlimited) << c.turn << " " << c.match;
}

TEST_F(ProBrainTest, TheHashSizeIsTheMemoryLimitUntilMaxMemoryIsGiven) {
    ProBrain brain;
    EXPECT_EQ(brain.memoryLimit(), DEFAULT_MAX_MEMORY);
    brain.setHashSize(65536);
    EXPECT_EQ(brain.memoryLimit(), 65536 * 1024);
    // Beyond what a byte count of 32 bits holds: the most it holds.
    brain.setHashSize(1 << 22);
    EXPECT_EQ(brain.memoryLimit(), 2147483647);
    brain.setHashSize(0);
    EXPECT_EQ(brain.memoryLimit(), DEFAULT_MAX_MEMORY);
    brain.setHashSize(1024);
    brain.setMaxMemory(50000000);
    EXPECT_EQ(brain.memoryLimit(), 50000000);
    brain.setHashSize(2048);
    EXPECT_EQ(brain.memoryLimit(), 50000000) << "max_memory, once given, stays the limit";
    // The tables are sized under it.
    ProBrain small;
    quick(small);
    small.tableBytesCap = 0;
    small.setTimeoutTurn(100000);
    small.setHashSize(8 * 1024);
    ASSERT_GE(small.turn(9, 9), 0);
    EXPECT_LE(small.tableBytes(), std::size_t{8} * 1024 * 1024);
}

TEST_F(ProBrainTest, TakeBackRemovesOnlyAStoneThatStands) {
    ProBrain brain;
    quick(brain);
    const std::vector<Stone> body = {{proSquareOf(10, 10), 0}, {proSquareOf(11, 11), 1}, {proSquareOf(9, 11), 0}};
    brain.setPosition(body);
    const struct {
        int square;
        bool taken;
        std::size_t stonesAfter;
    } steps[] = {
        {proSquareOf(11, 11), true, 2},  // the brain's own
        {proSquareOf(11, 11), false, 2}, // already gone
        {proSquareOf(0, 0), false, 2},   // never there
        {-1, false, 2},
        {PRO_SQUARE_NB, false, 2},
        {proSquareOf(10, 10), true, 1},  // not the newest: any stone that stands
    };
    for (const auto& step : steps) {
        EXPECT_EQ(brain.takeBack(step.square), step.taken) << step.square;
        EXPECT_EQ(brain.stones().size(), step.stonesAfter) << step.square;
        expectGameConsistent(brain);
    }
    EXPECT_EQ(ownerOf(brain, proSquareOf(9, 11)), 0);
    // The square taken back is playable again.
    ASSERT_GE(brain.turn(10, 10), 0);
    EXPECT_EQ(ownerOf(brain, proSquareOf(10, 10)), 0);
}

TEST_F(ProBrainTest, APositionIsSetWithoutASearch) {
    ProBrain brain;
    quick(brain);
    const std::vector<Stone> body = {{proSquareOf(3, 3), 1}, {proSquareOf(4, 4), 0}, {proSquareOf(3, 3), 0}};
    brain.setPosition(body);
    EXPECT_EQ(brain.tableBytes(), 0u) << "no search, so no tables yet";
    ASSERT_EQ(brain.stones().size(), 2u);
    EXPECT_EQ(ownerOf(brain, proSquareOf(3, 3)), 1) << "the first stone for a square counts, as in setupBoard";
    expectGameConsistent(brain);
}

// The n best moves: distinct empty squares, best first by their scores, the
// first played; a five to make leads the list as a mate in one.
TEST_F(ProBrainTest, AnNBestListRanksDistinctEmptySquaresAndPlaysTheFirst) {
    const struct {
        const char* what;
        std::vector<Stone> stones;
        int n;
        int first;  // -1: any
    } cases[] = {
        {"empty board", {}, 2, -1},
        {"quiet", {{proSquareOf(10, 10), 0}, {proSquareOf(11, 11), 1}, {proSquareOf(9, 11), 0}}, 3, -1},
        {"five to make",
         {{proSquareOf(5, 5), 1}, {proSquareOf(6, 5), 1}, {proSquareOf(7, 5), 1}, {proSquareOf(8, 5), 1}, {proSquareOf(5, 9), 0},
          {proSquareOf(6, 9), 0}, {proSquareOf(12, 12), 0}, {proSquareOf(13, 12), 0}},
         3, proSquareOf(9, 5)},
    };
    for (const auto& c : cases) {
        ProBrain brain;
        quick(brain);
        brain.setPosition(c.stones);
        std::vector<RankedMove> ranked;
        const int move = brain.nbest(c.n, ranked);
        ASSERT_EQ(ranked.size(), static_cast<std::size_t>(c.n)) << c.what;
        EXPECT_EQ(move, ranked.front().square) << c.what;
        if (c.first >= 0) {
            EXPECT_EQ(move, c.first) << c.what;
            EXPECT_EQ(ranked.front().mateIn, 1) << c.what;
        }
        std::set<int> seen;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const RankedMove& r = ranked[i];
            EXPECT_TRUE(seen.insert(r.square).second) << c.what << ": listed twice";
            for (const Stone& s : c.stones)
                EXPECT_NE(r.square, s.square) << c.what << ": on a stone";
            ASSERT_GE(r.pvLength, 1) << c.what;
            EXPECT_EQ(r.pv[0], r.square) << c.what;
            if (i > 0) {
                EXPECT_GE(ranked[i - 1].score, r.score) << c.what;
            }
        }
        EXPECT_EQ(brain.stones().size(), c.stones.size() + 1) << c.what;
        EXPECT_EQ(ownerOf(brain, move), 1) << c.what;
        expectGameConsistent(brain);
    }
}

// Each swap2 step gets an answer of its kind, on empty squares.
TEST_F(ProBrainTest, ASwap2StepGetsAnAnswerOfItsKind) {
    const struct {
        std::vector<int> moves;
        bool swapAllowed;
        int least, most;
    } cases[] = {
        {{}, false, 3, 3},
        {{proSquareOf(10, 10), proSquareOf(11, 9), proSquareOf(12, 12)}, true, 1, 2},
        {{proSquareOf(10, 10), proSquareOf(11, 10), proSquareOf(10, 11), proSquareOf(12, 10), proSquareOf(9, 12)}, true, 1, 1},
        // Black far ahead: four in a row against a lone white stone.
        {{proSquareOf(5, 5), proSquareOf(15, 15), proSquareOf(6, 5), proSquareOf(15, 3), proSquareOf(7, 5)}, true, 1, 1},
    };
    for (const auto& c : cases) {
        ProBrain brain;
        quick(brain);
        const Swap2Answer answer = brain.swap2(c.moves);
        if (answer.swap) {
            EXPECT_TRUE(c.swapAllowed) << c.moves.size();
            continue;
        }
        ASSERT_GE(answer.count, c.least) << c.moves.size();
        ASSERT_LE(answer.count, c.most) << c.moves.size();
        std::set<int> taken(c.moves.begin(), c.moves.end());
        for (int i = 0; i < answer.count; ++i) {
            EXPECT_GE(answer.squares[i], 0);
            EXPECT_LT(answer.squares[i], PRO_SQUARE_NB);
            EXPECT_TRUE(taken.insert(answer.squares[i]).second) << "a placed stone on a stone";
        }
        EXPECT_EQ(brain.stones().size(), c.moves.size() + static_cast<std::size_t>(answer.count));
        expectGameConsistent(brain);
    }
}

// Three black stones in a row, open at both ends, with white's one stone far
// off: white to move is lost, so the second player takes black.
TEST_F(ProBrainTest, Swap2TakesTheSideThatIsWinning) {
    ProBrain brain;
    quick(brain);
    const std::vector<int> moves = {proSquareOf(8, 10), proSquareOf(2, 2), proSquareOf(9, 10), proSquareOf(17, 2), proSquareOf(10, 10)};
    EXPECT_TRUE(brain.swap2(moves).swap);
}

} // namespace
} // namespace kelmo
