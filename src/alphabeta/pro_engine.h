// ProEngine: the state behind ProSearch and the search of one move, in three units: the turn's course and
// the clock (pro_engine.cpp), the root's threat checks (root.cpp) and the tree search with its deepening
// loop (tree_search.cpp); the move picker and history are their own (move_picker.h). Everything lives in
// fixed arrays sized here, so that the search loop never allocates.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "alphabeta/evaluation.h"
#include "alphabeta/move_picker.h"
#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"
#include "alphabeta/root.h"
#include "alphabeta/transposition.h"
#include "board/shape_board.h"
#include "threat/threat_search.h"

namespace kelmo {

constexpr int MAX_SEARCH_DEPTH = 40; // the nominal depth the deepening stops at without a cap of its own
constexpr std::uint64_t POLL_INTERVAL = 1024; // nodes between two looks at the clock and the node cap

class ProEngine {
public:
    ProEngine(std::size_t tableBytes, const ProParams& params = ProParams{});
    // The board reads the engine's own table of learned values, so an engine is never copied.
    ProEngine(const ProEngine&) = delete;
    ProEngine& operator=(const ProEngine&) = delete;
    void resize(std::size_t tableBytes);
    std::size_t tableBytes() const { return tableBytes_; }
    void clear();
    void setParams(const ProParams& params);
    // An N x N board from the next search on (ShapeBoard::resize); squares stay the grid's.
    void setBoardSize(int size) { board_.resize(size); }
    void setRule(Rule rule) {
        if (rule == rule_)
            return;
        clear();
        rule_ = rule;
        usePatternValues();
    }
    int boardSize() const { return board_.size(); }
    const ProParams& params() const { return params_; }
    // The learned values are in use: the parameters turn them on and the rule is freestyle, the one they were
    // fitted under (under renju a square forbidden to black would still be valued for the double four or
    // three it may not play).
    bool learnedInUse() const { return params_.learned.patterns && rule_ == Rule::FREESTYLE; }
    // The side to move's extra in the evaluation: the learned tempo, when the learned values are in use.
    int tempo() const { return learnedInUse() ? params_.learned.tempo : 0; }
    // The learned ordering values the move values add, null when the ordering is the shapes' alone.
    const PatternValue* learnedOrder() const {
        return learnedInUse() && params_.learned.orderPercent != 0 ? orderValues_.data() : nullptr;
    }
    ProResult search(std::span<const Stone> stones, int sideToMove, const ProLimits& limits, ProProgress* progress,
                     std::span<const std::int16_t> banned = {});

private:
    // The board sums the learned values, and the ordering's table is made, when they are in use.
    void usePatternValues();
    // ---- the turn (pro_engine.cpp) ----
    void startSearch(std::span<const Stone> stones, int sideToMove, const ProLimits& limits,
                     std::span<const std::int16_t> banned);
    bool allowed(int square) const { return !banned_[square]; }
    // The first of the squares the root may answer, -1 when none may.
    int firstAllowed(std::span<const std::int16_t> squares) const;
    // A result for a position decided before any search: a full board, a five to make or to block.
    bool trivialMove(ProResult& result);
    ProResult finish(ProResult& result, int square, int depth, int score);
    ProResult provenResult(ProResult& result, const ThreatLine& line);
    std::uint64_t budget(Budget b) const;
    // At most what ms of the turn affords at the speed the root's VCF showed (threatNodesPerMs_), never
    // below the speed model's floor.
    std::uint64_t affordableNodes(std::uint64_t nodes, std::int64_t ms) const;
    bool overShare(std::int64_t percent) const;
    // Where the running iteration is abandoned on the clock: 1/checkShare of the turn is kept for checking the
    // chosen move.
    std::int64_t deepeningStopMs() const { return limits_.hardMs - limits_.hardMs / params_.time.checkShare; }
    // Counts nodes of the search or of the threat search's last call, and looks at the limits every
    // POLL_INTERVAL nodes.
    void countNodes(std::uint64_t nodes);
    void countThreatNodes() { countNodes(threats_.nodes()); }
    // The side to move's VCF or VCT on the board as it stands, its nodes counted.
    bool vcf(std::uint64_t nodes, ThreatLine* line) {
        const bool won = threats_.vcf(board_, nodes, line);
        countThreatNodes();
        return won;
    }
    bool vct(std::uint64_t nodes, ThreatLine* line) {
        const bool won = threats_.vct(board_, nodes, line);
        countThreatNodes();
        return won;
    }
    void pollStop();
    std::int64_t elapsedMs() const;
    void fillIteration(ProIteration& it, int depth, int score) const;
    void updatePv(int ply, int move);

    // ---- the root (root.cpp) ----
    bool provenWin(ThreatLine& line);
    bool vctAgain(int score, ThreatLine& line);
    bool buildRootMoves(std::uint64_t& safetyVctNodes);
    RootLoss lossAfter(int square, bool threes, std::uint64_t safetyVctNodes);
    void dropUnsafeMoves(std::uint64_t safetyVctNodes);
    TopList squaresBeyondRoot() const;
    // The score of a root move with its waiting check run: lowered to a lost position when the opponent has a VCT.
    int checkedRootScore(int square, int score);
    // Where the checks wait and the chosen move was found lost: a move that holds, if the clock finds one.
    int heldMove(int chosen);
    // The root's moves without the banned squares; when none is left, the best square by value that is not.
    void dropBannedMoves();
    bool quietWin(ThreatLine& line);
    int verifiedMove(int chosen);

    // ---- the tree (tree_search.cpp) ----
    int deepen(ProResult& result, ProProgress* progress);
    int aspirationSearch(int depth, int previousScore, int& bestIndex, int& improvedIndex);
    int rootSearch(int depth, int alpha, int beta, int& bestIndex);
    int alphaBeta(int depth, int ply, int alpha, int beta);
    bool settled(int depth, int ply, int& alpha, int& beta, int& score);
    int lateMoveReduction(int index, int depth, int ply, int move) const;
    int rootReduction(int index, int depth, int move) const;
    bool quietMove(int ply, int move) const;
    bool facingWinInTwo() const;
    bool canWinInThree() const;
    // A leaf: a win by fours for the side to move if the threat search finds one quickly, else the evaluation.
    int horizon(int ply);
    int winInThree(int ply);
    std::uint64_t nearRootThreatNodes(int ply) const;

    ProParams params_;
    Rule rule_ = Rule::FREESTYLE;
    std::size_t tableBytes_ = 0;
    ShapeBoard board_;
    PatternValueTable patternValues_{}; // the learned values at the parameters' scale, which board_ reads
    PatternValueTable orderValues_{};   // the learned ordering values at the parameters' share
    ThreatSearch threats_;
    TranspositionTable table_;
    History history_;

    // Per search.
    ProLimits limits_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t nodes_ = 0;
    std::uint64_t nextPoll_ = 0;
    bool stop_ = false;
    ProProgress* progress_ = nullptr;  // told which root move each iteration turns to
    bool banned_[PRO_SQUARE_NB] = {};      // squares the root may not answer (the rule's), this search
    bool anyBanned_ = false;
    // Under freestyle, the opponent showed no threat at the root, not even behind a pass: the checks after a
    // move can then only find what that look ran out of budget for, and take the smaller budgets.
    bool quietBehindPass_ = false;
    bool rootForced_ = false;  // the root's moves are only the answers to a threat (set with the root's moves)
    // The opponent's threat behind a pass at the root, when the look found one: the squares it named as answers.
    bool threatBehindPass_ = false;
    bool answersThreat_[PRO_SQUARE_NB] = {};
    // The checks for the opponent's VCT that wait until a root move would become the best (lazyThreeChecks):
    // their budget, 0 where they do not run, and per square 0 unchecked, 1 held, 2 lost.
    std::uint64_t lazyVctNodes_ = 0;
    std::uint8_t lazyChecked_[PRO_SQUARE_NB] = {};
    // The threat search's speed the root's VCF showed (nodes a millisecond), for the VCT's budgets on the clock.
    std::uint64_t threatNodesPerMs_ = 0;
    // The root's second VCT (vctAgain) ran this turn; lateWin_ holds the line it proved, when it did.
    bool vctAgainDone_ = false;
    bool lateWinFound_ = false;
    ThreatLine lateWin_;

    RootMoves root_;
    int moves_[MAX_PLY][MAX_MOVES];
    int pv_[MAX_PLY][MAX_PLY];
    int pvLength_[MAX_PLY];
};

} // namespace kelmo
