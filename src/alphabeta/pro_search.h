// The pro brain's move choice: a threat search for proven wins and forced defences at the root, then an
// iterative-deepening principal-variation search over a shape evaluation. ProSearch is the one entry point
// the brain uses; everything it allocates is allocated in its constructor (or resize) and nowhere else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "board/position_setup.h"
#include "threat/threat_search.h"

namespace kelmo {

constexpr int MAX_PV = 32;

// One finished iteration of the deepening loop, as the brain reports it.
struct ProIteration {
    int depth = 0;            // the finished iteration's nominal depth in plies
    int score = 0;            // evaluation for the side to move (the brain), in the search's units
    int mateIn = 0;           // 0: no forced result; > 0: the brain forces five in mateIn plies; < 0: the opponent does in -mateIn
    std::uint64_t nodes = 0;  // nodes of this search so far
    std::int64_t elapsedMs = 0;
    int pvLength = 0;
    int pv[MAX_PV] = {};      // squares, the brain's move first
};

// Implemented by whoever wants a line per finished iteration.
class ProProgress {
public:
    virtual void iterationDone(const ProIteration& iteration) = 0;
    // The root move the running iteration turns to next (index in its order, 0 first): a GUI marks it as
    // the one being searched. Called from inside the search, so it must be quick.
    virtual void rootMoveStarted(int index, int square) {
        (void)index;
        (void)square;
    }

protected:
    ~ProProgress() = default;
};

// Stopping rules. A limit of 0 means "none": with softMs and hardMs both 0 the clock is never consulted, so a
// search stopped by nodeCap or maxDepth alone gives the same move and the same node count on every machine.
struct ProLimits {
    std::int64_t softMs = 0;   // no new iteration starts after this many ms from the search's start
    std::int64_t hardMs = 0;   // the running iteration is abandoned at this (clock read every 1024 nodes)
    std::uint64_t nodeCap = 0; // 0: none. Tests and the bench stop on nodes or depth, never on the clock
    int maxDepth = 0;          // 0: the search's own cap
    // Raised by another thread to end the search at once (a GUI's stop button): the best move so far is
    // answered. Read every 1024 nodes, like the clock. Null: nothing but the limits above stops it.
    const std::atomic<bool>* stop = nullptr;
};

// Where a search's turn went, in milliseconds: its own win looked for by threats, the root moves with the
// look behind a pass, the checks after each root move, the deepening, the check of the chosen move. A stage
// the search returned before stays 0. The bench's time split reads it; the brain does not.
struct ProStageTimes {
    std::int64_t probeMs = 0;
    std::int64_t rootMovesMs = 0;
    std::int64_t checksMs = 0;
    std::int64_t deepeningMs = 0;
    std::int64_t verifyMs = 0;
    int rootMoves = 0;                // root moves before the checks
    int rootMovesKept = 0;            // and after them
    bool forced = false;              // the root moves are only the answers to a threat on the board
    bool threatBehindPass = false;    // else, the opponent showed a threat if the side to move passed
};

struct ProResult {
    int square = -1;           // -1 only when no empty square is left
    ProIteration last;         // the iteration the move came from
    bool provenWin = false;    // the threat search proved a win for the brain
    ThreatLine winLine;        // that proof's line, the move first; replays on a referee board
    ProStageTimes stages;
};

class ProEngine;  // the search's state and tables (alphabeta/pro_engine.h)
struct EvalWeights;
struct ProParams;

class ProSearch {
public:
    explicit ProSearch(std::size_t tableBytes);   // every table allocated here (transposition tables of both searches)
    ~ProSearch();
    ProSearch(const ProSearch&) = delete;
    ProSearch& operator=(const ProSearch&) = delete;

    void resize(std::size_t tableBytes);          // between moves only
    std::size_t tableBytes() const;
    void clear();                                 // a new game
    // Plays on an N x N board (5 <= N <= PRO_GRID, the top-left of the grid: squares keep their numbers) from the
    // next search on; 20 x 20 until told otherwise.
    void setBoardSize(int size);
    // What a five is from the next search on (freestyle until told otherwise); a change clears the tables,
    // whose values were found under the other rule. Black is the side with more stones, or with as many
    // the side to move.
    void setRule(Rule rule);
    int boardSize() const;
    // Other tuning numbers than the built-in ones (alphabeta/pro_params.h), between searches; for tuning.
    void setParams(const ProParams& params);
    const ProParams& params() const;
    // The same with only the evaluation's values changed.
    void setEvalWeights(const EvalWeights& weights);
    // The position as stones (player 1 is the brain) and the player to move; a move for it, never one of the
    // banned squares (what the rule forbids the side to move, or a row it counts as no win) unless no other
    // square is empty.
    ProResult search(std::span<const Stone> stones, int sideToMove, const ProLimits& limits, ProProgress* progress,
                     std::span<const std::int16_t> banned = {});

private:
    std::unique_ptr<ProEngine> engine_;
};

} // namespace kelmo
