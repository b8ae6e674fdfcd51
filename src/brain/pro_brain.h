// ProBrain: the pro brain's game in progress (its stones and the side to move),
// the manager's limits, the turn's time budget and the size of the search's
// tables, with one handler per protocol command over ProSearch. Like KBrain it
// takes stones and plain values and returns squares; the front end words the
// replies and the progress lines.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"
#include "board/position_setup.h"
#include "board/rules.h"
#include "board/pro_grid.h"
#include "brain/brain.h"

namespace kelmo {

// ---- memory ----
//
// Bytes for the search's tables, given the memory budget that searchBudget()
// grants under max_memory (what the whole process may hold, less what it holds
// besides the tables, measured when the tables are sized) and a timeout_turn.
// Nor do they take more than a turn can fill, TABLE_BYTES_PER_TURN_MS for each
// millisecond of timeout_turn (several times what the search stores in that
// time): the tables are made, and their pages first touched, inside the first
// move's time, at a few hundred MB a second on a busy machine, so a table far
// beyond the turn's reach would cost the first move most of its turn for
// nothing. In whole MiB, never below MIN_TABLE_BYTES: a limit too small for
// that cannot be kept by any search, and the brain still answers at once.
// The one place where the table size is decided.
constexpr std::int64_t TABLE_BYTES_PER_TURN_MS = 32 * 1024;
constexpr std::size_t MIN_TABLE_BYTES = 1024 * 1024;

std::size_t proTableBytes(std::int64_t budget, std::int32_t timeoutTurn);

// ---- analysis limits ----
//
// A GUI's unlimited level: either timeout_turn below 0, or the exact pair
// Yixin-Board sends for it (its turn and match times are large numbers, not a
// missing clock, so only that pair is read as none). Such a search runs until
// it is stopped, its node or depth cap is reached, or it has nothing left to
// learn (a proven result, a single move, the deepest iteration).
constexpr std::int32_t UNLIMITED_PAIR_TURN = 2000000;
constexpr std::int32_t UNLIMITED_PAIR_MATCH = 100000000;

bool unlimitedTime(std::int32_t timeoutTurn, std::int32_t timeoutMatch);

// One move of an n-best list: the square, its score for the brain in the
// search's units, mate distances as in ProIteration, and the line from it.
struct RankedMove {
    int square = -1;
    int score = 0;
    int mateIn = 0;
    int depth = 0;
    int pvLength = 0;
    int pv[MAX_PV] = {};
};

// What the brain does at a swap2 step. Stones 0: three stones to place;
// 3: swap, one stone, or two stones; 5: swap or one stone.
struct Swap2Answer {
    bool swap = false;
    int count = 0;       // stones placed when not swapping
    int squares[3] = {-1, -1, -1};
};

// Side-to-move value (in the search's units) beyond which a swap2 position is
// taken as decided: past it the brain takes the better side, within it the
// second player adds two stones and leaves the choice to the opponent.
constexpr int SWAP2_MARGIN = 150;

class ProBrain final : public Brain {
public:
    // Test knobs; the protocol never sets them. A node cap makes every search
    // stop on nodes instead of the clock (and so repeat exactly); a table cap
    // keeps the tables small for tests that make many brains. 0: none.
    std::uint64_t nodeCap = 0;
    std::size_t tableBytesCap = 0;

    ProBrain();
    ~ProBrain() override;
    ProBrain(const ProBrain&) = delete;
    ProBrain& operator=(const ProBrain&) = delete;

    BrainIdentity identity() const override { return BrainIdentity::Pro; }
    int gridWidth() const override { return PRO_GRID; }
    // A new game; the limits and the tables stay (GUIs send START before
    // every search, and managers send their limits again after it).
    void startGame() override;
    // The board for the games from now on: N x N for MIN_BOARD_SIZE <= N <=
    // MAX_BOARD_SIZE (the grid's top-left corner; squares keep their numbers),
    // false and nothing changed for any other N. Clears the game.
    static constexpr int MIN_BOARD_SIZE = 10;
    static constexpr int MAX_BOARD_SIZE = PRO_GRID;
    bool setBoardSize(int size);
    int boardSize() const { return boardSize_; }
    bool onBoard(int x, int y) const;
    int begin() override;
    int turn(int x, int y) override;
    int setupBoard(std::span<const Stone> stones) override;
    void setTimeLeft(std::int32_t value) override;
    void setTimeoutTurn(std::int32_t value) override;
    void setMaxMemory(std::int32_t value) override;
    bool squareIsEmpty(int square) const override;
    void setProgress(ProProgress* sink) override { progress = sink; }
    // Other tuning numbers than the built-in ones (a tuning match's
    // challenger); the time rule's among them count from the next search.
    void setParams(const ProParams& params);

    // ---- what analysis GUIs add ----
    // A flag another thread raises to end the running search with the best
    // move so far (null: none).
    void setStopFlag(const std::atomic<bool>* flag) { stopFlag = flag; }
    void setTimeoutMatch(std::int32_t value) { timeoutMatch_ = value; }
    // A node cap and a depth cap for every search; 0 or less: none.
    void setMaxNode(std::int32_t value) { maxNode_ = value > 0 ? value : 0; }
    void setMaxDepth(std::int32_t value) { maxDepth_ = value > 0 ? value : 0; }
    // A hash size in KiB: the memory limit wherever no max_memory was given.
    void setHashSize(std::int32_t kib) { hashKib_ = kib > 0 ? kib : 0; }
    // The stone on the square taken back; false (nothing changed) when the
    // square holds none.
    bool takeBack(int square);
    // The position the stones make, the brain to move, without a search.
    void setPosition(std::span<const Stone> stones);
    // Forgets everything the tables have learned.
    void clearTables();
    // The n best moves for the brain (n >= 1), best first, into ranked; the
    // first is played and returned (-1 on a full board, ranked left empty).
    int nbest(int n, std::vector<RankedMove>& ranked);
    // A swap2 step on the stones given in move order (black first). The game
    // becomes those stones and the ones placed, the side to move as player 1.
    Swap2Answer swap2(std::span<const int> moves);
    bool unlimited() const { return unlimitedTime(timeoutTurn_, timeoutMatch_); }

    // ---- rules ----
    // The rule of the games from now on (freestyle until told otherwise; START
    // keeps it). The search's fives follow it; renju's forbidden squares are
    // the root's alone: a win the rule counts is played and one of the
    // opponent's blocked before any search, and the search never answers a
    // square the rule forbids the brain.
    void setRule(Rule rule);
    Rule rule() const { return rule_; }
    // Renju: the empty squares black may not play in the game as it stands,
    // ascending (empty under the other rules). Black is the side with more
    // stones, or with as many the side to move.
    std::vector<int> forbiddenSquares() const;
    std::int32_t timeoutMatch() const { return timeoutMatch_; }
    std::int32_t maxNode() const { return maxNode_; }
    std::int32_t maxDepth() const { return maxDepth_; }
    // The memory limit the tables are sized under: max_memory once given, else
    // the hash size, else the default.
    std::int32_t memoryLimit() const;

    std::int32_t timeLeft() const { return timeLeft_; }
    std::int32_t timeoutTurn() const { return timeoutTurn_; }
    std::int32_t maxMemory() const { return maxMemory_; }
    // The game: every stone standing (player 1 the brain), in the order they
    // came (a BOARD body's in square order); the opponent moves next between
    // commands.
    std::span<const Stone> stones() const { return game; }
    // 0 until the first search; then the bytes the tables were last made or
    // resized with (made again only when max_memory or timeout_turn asks for
    // another size).
    std::size_t tableBytes() const { return tablesAskedFor; }
    // The search that chose the last reply (its result as the search gave it).
    const ProResult& lastResult() const { return last; }

private:
    int reply();
    // Under a rule other than freestyle: the square the rule decides the reply
    // on before any search (a win, or the one block of the opponent's win), or
    // -1 with the squares the search may not answer in banned.
    int ruleMove(std::vector<std::int16_t>& banned) const;
    RuleBoard ruleBoard() const;
    void place(int square, int player);
    void clearGame();
    void prepareTables();
    // The limits of one of the searches of a step that searches several
    // positions (parts in all, remaining of them still to go, this one
    // included): an even share of what is left of the turn, and of the node cap.
    ProLimits searchLimits(std::int64_t spentMs, int remaining, int parts) const;
    ProResult searchFor(const std::vector<Stone>& stones, int side, const ProLimits& limits, ProProgress* sink);

    std::vector<Stone> game;                  // room for every square, reserved once
    static constexpr std::int8_t OFF_BOARD = 2;
    int centre() const;
    std::array<std::int8_t, PRO_SQUARE_NB> owner; // -1 on an empty square, OFF_BOARD past the board
    int boardSize_ = PRO_DEFAULT_SIZE;
    Rule rule_ = Rule::FREESTYLE;
    bool brainToMove_ = true;                 // whose turn it is, for the rule's colours
    std::int32_t timeLeft_ = DEFAULT_TIME_LEFT;
    std::int32_t timeoutTurn_ = DEFAULT_TIMEOUT_TURN;
    std::int32_t maxMemory_ = DEFAULT_MAX_MEMORY;
    bool maxMemoryGiven = false;
    std::int32_t timeoutMatch_ = 0;
    std::int32_t maxNode_ = 0;
    std::int32_t maxDepth_ = 0;
    std::int32_t hashKib_ = 0;
    const std::atomic<bool>* stopFlag = nullptr;
    std::unique_ptr<ProSearch> search;        // made before the first search
    std::size_t tablesAskedFor = 0;           // the size search was made or last resized with
    // The limits the tables were sized under: sizing again only when they
    // change keeps the tables (and what they have learned) from move to move.
    std::int32_t sizedForMemory = -1;
    std::int32_t sizedForTurn = -1;
    ProProgress* progress = nullptr;
    ProResult last;
    ProParams params;
};

} // namespace kelmo
