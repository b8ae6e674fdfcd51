// ThreatSearch: threat-space search on a ShapeBoard for the side to move: VCF
// (only fours) and VCT (fours and threats of a winning square: open threes,
// closed threes that make a double-four square, and moves that make a
// four-three square or, while the defender has no square that makes a four, a
// three-three square), with a transposition table and a node budget, and the
// question asked for the other side: if the side to move passed, could the
// opponent force a five? Depth-first, deepened one three at a
// time; on a large budget, a proof-number search over the same moves takes over
// where the deepening runs out (threat_proof.cpp), and the depth-first search
// then follows its winning moves to give the line.
//
// Soundness: a win is claimed only when every defender reply that could matter
// has been refuted. After a four the reply is forced (the one five square; a
// five square of the defender's own ends the line as a failure). After a threat
// the defender may play any of its own fours and every square that leaves the
// attacker without an open-four or double-four square, or a four-three square
// whose four's block makes no four of the defender's, or (with a three left to
// play) a three-three square while the defender has no square that makes a
// four; every other reply leaves such a square standing and loses to it. After
// the attacker blocks a four of the defender with a move that is no threat, the
// defender moves again against whatever threat still stands. A proof is never
// cut short by the budget: an exhausted budget gives "no win found".
//
// Completeness is traded for speed where it cannot cost a false claim: while the
// defender has a VCF of its own, only threats on that VCF's line or on the
// blocks of the defender's open-four squares are tried; a threat elsewhere that
// would spoil the VCF from afar is not.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "board/shape_board.h"

namespace kelmo {

constexpr int MAX_THREAT_LINE = 64;
// The vct budget from which the proof-number search takes part, unless set otherwise.
constexpr std::uint64_t DEFAULT_PROOF_SEARCH_FROM = 50000;
// The deepening's share of such a budget, in percent, unless set otherwise.
constexpr std::uint64_t DEFAULT_DEEPENING_PERCENT = 50;

// A proven line: the attacker's move first, then the defender's, alternating,
// ending with the attacker's five. For a VCT it follows one defence at each
// three (the principal line); the other defences are proven too.
struct ThreatLine {
    int length = 0;
    int moves[MAX_THREAT_LINE];
};

// Which squares of the attacker's count as threats, each of the first three
// kinds adding to the one before it:
//   OPEN_FOURS      open-four and double-four squares;
//   BY_FOURS        and four-three squares whose four's block makes no four of
//                   the defender's (the block is forced and the three becomes
//                   an open four): every kind that wins by fours alone;
//   WITH_THREES     and three-three squares while the defender has no square
//                   that makes a four (it can block only one of the two threes):
//                   a win that needs one more three;
//   ANY_FOUR_THREE  open-four, double-four and every four-three square, its
//                   block not looked at;
//   CONTESTED_THREES the WITH_THREES kinds and every other three-three square:
//                   while the defender can make a four, its fours may still
//                   answer the two threes, so such a square is a threat to
//                   search through those fours, not a win to count.
enum class Threats { OPEN_FOURS, BY_FOURS, WITH_THREES, ANY_FOUR_THREE, CONTESTED_THREES };

// Does a threat of the attacker's stand, with the defender to move and no four
// on the board?
bool threatStands(const ShapeBoard& board, int attacker, Threats kinds);

// Under freestyle: after the attacker's stone on the empty square `move`, no
// square of the attacker's would be a three-three, four-three, double-four,
// open-four or five square, so no threat of any kind could stand; told without
// playing the stone. False under the other rules, and wherever such a square
// may come.
bool noThreatAfter(const ShapeBoard& board, int attacker, int move);

// The empty squares where a stone of the defender could leave no threat of
// those kinds standing: a superset, to be played to see. Each threat square
// falls only to a stone within four of it along its lines (nothing else changes
// its shape); a winning four-three square also to one that makes its four's
// block a four of the defender's, and a three-three square only to one on its
// threes or to one that gives the defender a square that makes a four. Returns
// the count written to out (room for PRO_SQUARE_NB), the first threat's squares in
// order, each once.
int threatBlocks(const ShapeBoard& board, int attacker, std::int16_t* out, Threats kinds);

class ThreatSearch {
public:
    explicit ThreatSearch(std::size_t tableBytes);
    ThreatSearch(const ThreatSearch&) = delete;
    ThreatSearch& operator=(const ThreatSearch&) = delete;

    // Tables of at most tableBytes in all (at least one entry), a quarter of it
    // for the proof-number search when that fits; forgets everything.
    void resize(std::size_t tableBytes);
    // Forgets every stored result.
    void clear();
    std::size_t tableBytes() const;

    // Can the side to move force a five with fours only? On true, line (when
    // given) holds the proof's line. The board is given back as handed in.
    bool vcf(ShapeBoard& board, std::uint64_t nodeBudget, ThreatLine* line);
    // With fours and threats, against every defence of a threat and the
    // defender's own fours; deepened from fours alone, one more threat (a move
    // that is not a four) at a time, up to maxThrees of them in a line. From
    // the proof-number threshold on, the deepening has a share of the budget (half by default) and, when it left
    // something out, the proof-number search (any number of threes) most of the
    // rest; a win it proves is replayed depth-first for the line.
    bool vct(ShapeBoard& board, std::uint64_t nodeBudget, ThreatLine* line, int maxThrees = 8);
    // If the side to move passed, could the opponent force a win (VCF, or VCT when
    // withThrees)? When yes, fills `defences` with the squares worth trying
    // against it, without repeats: the squares of the opponent's line (its
    // threats and the replies the line expects), the blocks of each three along
    // the line, and the side to move's own four-making squares; returns their
    // count (at most maxDefences). 0 means no threat found. A caller verifies a
    // candidate by playing it and asking vcf/vct for the opponent again.
    int opponentThreat(ShapeBoard& board, bool withThrees, std::uint64_t nodeBudget, int* defences,
                       int maxDefences);
    // The line of the threat the last opponentThreat found (the opponent first).
    const ThreatLine& lastThreatLine() const { return threatLine_; }

    // The smallest vct budget that brings in the proof-number search. Below it the deepening has the whole
    // budget, which proves short wins sooner; above it long lines of threats are found that the deepening
    // alone cannot afford.
    void setProofSearchFrom(std::uint64_t nodes) { proofSearchFrom_ = nodes; }
    // The deepening's share of such a budget, in percent (1 to 100, clamped); the proof-number search has
    // the rest, less what finding its line takes.
    void setDeepeningPercent(std::uint64_t percent) {
        deepeningPercent_ = std::clamp<std::uint64_t>(percent, 1, 100);
    }
    // Whether a vct counts a three-three square as a threat while the defender can make a four
    // (Threats::CONTESTED_THREES), searching the defender's fours against it, and plays towards such
    // squares; off (the default) it waits until the defender has no four to make. More wins are found
    // (long lines of threats often run through such squares) in a wider tree.
    void setContestedThreeThrees(bool on) { contestedThreeThrees_ = on; }

    // Nodes of the last call (the budget counts these).
    std::uint64_t nodes() const { return nodes_; }

    // A moment on the monotonic clock past which every search gives up as its
    // budget does ("no win found"): node budgets are set from the machine's
    // usual speed, and a busy machine must not carry a search past the turn.
    // Without one (the default, and after clearDeadline) only nodes count, so
    // the results repeat exactly.
    void setDeadline(std::chrono::steady_clock::time_point when) {
        deadline_ = when;
        hasDeadline_ = true;
    }
    void clearDeadline() { hasDeadline_ = false; }
    // A flag another thread may raise to end every search at once, as a spent
    // budget does (null: none). Looked at on each call's first node and every
    // 1024 nodes after, so a caller's loop of many small searches ends quickly too.
    void setStop(const std::atomic<bool>* stop) { stop_ = stop; }

private:
    struct Entry {
        std::uint64_t key;
        std::int16_t move;    // the winning move, -1 for none
        std::uint8_t result;  // WIN or FAIL
        std::uint8_t threes;  // a FAIL holds for searches allowing at most this many threes
    };

    enum Result : std::uint8_t { EMPTY = 0, WIN = 1, FAIL = 2 };

    // Proof and disproof numbers of a node of the proof-number search, for its
    // attacker (the key carries which side that is).
    struct PnEntry {
        std::uint64_t key;
        std::uint32_t pn;
        std::uint32_t dn;
    };
    struct PnChild {
        std::uint32_t pn;
        std::uint32_t dn;
        std::int16_t move;
    };
    static constexpr int PN_CHILDREN = 96;  // a node's children; an attacker's weakest beyond this are left out

    bool run(ShapeBoard& board, int threes, std::uint64_t nodeBudget, ThreatLine* line);
    bool attack(int ply, int threes);
    bool defend(int ply, int threes);
    bool tryAttack(int ply, int move, int nextThrees, bool mustThreaten);
    int attackMoves(int ply, int threes, std::int16_t* moves, int& firstTested);
    int defenderReplies(std::int16_t* out, int& firstBlock);
    bool proofSearch(ShapeBoard& board, std::uint64_t nodeBudget);
    void pnNode(int ply, bool attackerToMove, std::uint32_t thPn, std::uint32_t thDn, std::uint32_t& pn,
                std::uint32_t& dn);
    int pnChildren(int ply, bool attackerToMove, PnChild* children, std::uint32_t& pn, std::uint32_t& dn);
    std::uint64_t pnKey(std::uint64_t key) const;
    PnEntry* pnProbe(std::uint64_t key);
    Entry* probe(std::uint64_t key);
    void store(std::uint64_t key, std::uint8_t result, int threes, int move);

    std::unique_ptr<Entry[]> table_;
    std::size_t entries_ = 0;
    std::unique_ptr<PnEntry[]> pnTable_;
    std::size_t pnEntries_ = 0;
    std::unique_ptr<PnChild[]> pnChildren_;  // PN_CHILDREN per ply
    ShapeBoard* board_ = nullptr;
    int attacker_ = 0;
    std::uint64_t nodes_ = 0;
    std::uint64_t budget_ = 0;
    std::uint64_t proofSearchFrom_ = DEFAULT_PROOF_SEARCH_FROM;
    std::uint64_t deepeningPercent_ = DEFAULT_DEEPENING_PERCENT;
    bool contestedThreeThrees_ = false;
    // The threats that stand against the defender when the attacker has this many threes left to play (a
    // three-three square needs one).
    Threats threatKinds(int threes) const {
        return threes == 0 ? Threats::BY_FOURS
                           : contestedThreeThrees_ ? Threats::CONTESTED_THREES : Threats::WITH_THREES;
    }
    std::chrono::steady_clock::time_point deadline_{};
    bool hasDeadline_ = false;
    const std::atomic<bool>* stop_ = nullptr;

    // The budget or the deadline is spent, or a stop was asked for; the clock
    // is read every 1024 nodes.
    bool outOfBudget() const {
        return nodes_ > budget_ ||
               (hasDeadline_ && (nodes_ & 1023) == 0 && std::chrono::steady_clock::now() >= deadline_) ||
               (stop_ && (nodes_ & 1023) == 1 && stop_->load(std::memory_order_relaxed));
    }
    // A stop asked for, looked at on every call: a proof-number node plays
    // every reply it lists, so a thousand of them can take a quarter second.
    bool stopAsked() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    // Counts a depth-first node and clears its line; false, with the search
    // marked aborted, once the budget or the deadline is spent.
    bool enterNode(int ply) {
        pvLength_[ply] = 0;
        ++nodes_;
        if (outOfBudget()) {
            aborted_ = true;
            return false;
        }
        return true;
    }
    // The line at ply becomes move followed by the line found at ply + 1.
    void lineThrough(int ply, int move) {
        pv_[ply][0] = move;
        for (int i = 0; i < pvLength_[ply + 1]; ++i)
            pv_[ply][i + 1] = pv_[ply + 1][i];
        pvLength_[ply] = pvLength_[ply + 1] + 1;
    }
    bool aborted_ = false;
    bool wantLine_ = false;
    std::uint64_t truncations_ = 0;  // lines cut by the ply limit: their failures are not stored
    std::uint64_t limitHits_ = 0;    // nodes that left threes out for want of depth
    // Triangular line buffer: pv_[ply] holds the line from ply on.
    int pv_[MAX_THREAT_LINE + 1][MAX_THREAT_LINE];
    int pvLength_[MAX_THREAT_LINE + 1];
    ThreatLine threatLine_;
};

} // namespace kelmo
