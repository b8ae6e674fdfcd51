// ThreatSearch's proof-number search: the same attacker's moves and defences as
// the depth-first search, chosen by proof and disproof numbers instead of by
// depth, so that a long line of threats where the defender has few answers at
// each step is followed to its end before the wide lines are.
#include "threat/threat_search.h"

#include <algorithm>

namespace kelmo {

namespace {

constexpr std::uint32_t PN_INF = 1u << 28;

// Sums saturate at PN_INF; both terms are at most PN_INF, so the sum fits.
std::uint32_t addNumbers(std::uint32_t a, std::uint32_t b) { return std::min(PN_INF, a + b); }

// Separates the two attackers' nodes: the same stones with the same side to move
// are an attacker's node for one and a defender's node for the other.
constexpr std::uint64_t SECOND_ATTACKER = 0x9E3779B97F4A7C15ull;

// Plies the proof search goes to: the depth-first line extraction needs room for
// the whole line after it.
constexpr int PN_MAX_PLY = MAX_THREAT_LINE - 4;


} // namespace

std::uint64_t ThreatSearch::pnKey(std::uint64_t key) const { return attacker_ ? key ^ SECOND_ATTACKER : key; }

ThreatSearch::PnEntry* ThreatSearch::pnProbe(std::uint64_t key) { return &pnTable_[slotOf(key, pnEntries_)]; }

// Fills the node's children, each with its numbers from the table or a first
// guess, and returns their count; for a node decided without children, returns
// 0 with its numbers in pn and dn.
int ThreatSearch::pnChildren(int ply, bool attackerToMove, PnChild* children, std::uint32_t& pn,
                             std::uint32_t& dn) {
    ShapeBoard& board = *board_;
    const int a = attacker_, d = 1 - a;
    auto decided = [&](bool proven) {
        pn = proven ? 0 : PN_INF;
        dn = proven ? PN_INF : 0;
        return 0;
    };
    std::int16_t moves[PRO_SQUARE_NB];
    int n = 0;
    if (attackerToMove) {
        if (board.count(a, SHAPE_FIVE) > 0)
            return decided(true);
        if (board.count(d, SHAPE_FIVE) >= 2 || ply >= PN_MAX_PLY)
            return decided(false);
        int firstTested = PRO_SQUARE_NB;
        const int generated = attackMoves(ply, MAX_THREAT_LINE, moves, firstTested);
        if (generated < 0)
            return decided(false);  // out of budget: the caller sees aborted_
        for (int i = 0; i < generated && n < PN_CHILDREN; ++i) {
            if (i >= firstTested) {
                board.play(moves[i]);
                const bool threat = threatStands(board, a, threatKinds(1));
                board.undo();
                if (!threat)
                    continue;
            }
            moves[n++] = moves[i];
        }
    } else {
        if (board.count(d, SHAPE_FIVE) > 0)
            return decided(false);
        const int attackerFives = board.count(a, SHAPE_FIVE);
        if (board.fiveStands(a))
            return decided(true);
        if (attackerFives == 1) {
            moves[n++] = board.squares(a, SHAPE_FIVE)[0];
        } else {
            if (!threatStands(board, a, threatKinds(1)))
                return decided(false);  // no threat stands: the defender has a free move
            int firstBlock = -1;
            n = defenderReplies(moves, firstBlock);
            if (n == 0)
                return decided(true);
        }
        // Every defence must be refuted: with too many to keep, claim nothing.
        if (n > PN_CHILDREN)
            return decided(false);
    }
    if (n == 0)
        return decided(!attackerToMove);
    for (int i = 0; i < n; ++i) {
        PnChild& c = children[i];
        c.move = moves[i];
        const std::uint64_t key = pnKey(board.keyAfter(moves[i]));
        const PnEntry* e = pnProbe(key);
        if (e->key == key && (e->pn | e->dn) != 0) {
            c.pn = e->pn;
            c.dn = e->dn;
        } else if (attackerToMove) {
            // A four leaves one answer; a three three or four.
            c.pn = isFourShape(board.shape(moves[i], a)) || board.count(d, SHAPE_FIVE) > 0 ? 1 : 3;
            c.dn = 1;
        } else {
            c.pn = 1;
            c.dn = 1;
        }
    }
    return n;
}

// Expands the node on the board until its numbers pass a threshold, it is
// decided, or the budget runs out; leaves its numbers in pn and dn and in the
// table. A proven attacker's node also goes into the depth-first table as a win
// with its move, which the line's extraction follows.
void ThreatSearch::pnNode(int ply, bool attackerToMove, std::uint32_t thPn, std::uint32_t thDn, std::uint32_t& pn,
                          std::uint32_t& dn) {
    ShapeBoard& board = *board_;
    ++nodes_;
    if (outOfBudget() || stopAsked()) {
        aborted_ = true;
        pn = dn = 1;
        return;
    }
    PnChild* children = &pnChildren_[static_cast<std::size_t>(ply) * PN_CHILDREN];
    const int n = pnChildren(ply, attackerToMove, children, pn, dn);
    if (aborted_)
        return;
    const std::uint64_t key = pnKey(board.key());
    if (n > 0) {
        for (;;) {
            // The node's numbers, and the child to expand with the runner-up's number.
            std::uint32_t sumPn = 0, sumDn = 0, bestNumber = PN_INF + 1, second = PN_INF, maxPn = 0, maxDn = 0;
            int best = 0, open = 0;
            for (int i = 0; i < n; ++i) {
                const std::uint32_t mine = attackerToMove ? children[i].pn : children[i].dn;
                sumPn = addNumbers(sumPn, children[i].pn);
                sumDn = addNumbers(sumDn, children[i].dn);
                maxPn = std::max(maxPn, children[i].pn);
                maxDn = std::max(maxDn, children[i].dn);
                open += children[i].pn != 0 && children[i].dn != 0;
                if (mine < bestNumber) {
                    second = bestNumber;
                    bestNumber = mine;
                    best = i;
                } else if (mine < second) {
                    second = mine;
                }
            }
            second = std::min(second, PN_INF);
            // Not the sums but the largest child and one for each other open child: the defences of
            // a three lead to the same positions in many orders, and the attacker has many threats
            // whose subtrees overlap, so plain sums grow far past the work left and the search thrashes.
            if (maxPn > 0 && maxPn < PN_INF)
                sumPn = addNumbers(maxPn, static_cast<std::uint32_t>(open - 1));
            if (maxDn > 0 && maxDn < PN_INF)
                sumDn = addNumbers(maxDn, static_cast<std::uint32_t>(open - 1));
            if (attackerToMove) {
                pn = bestNumber;
                dn = sumDn;
            } else {
                pn = sumPn;
                dn = bestNumber;
            }
            if (pn == 0 || dn == 0 || pn >= thPn || dn >= thDn)
                break;
            PnChild& c = children[best];
            std::uint32_t childThPn, childThDn;
            // The runner-up's number with a quarter more: the child keeps its turn a little longer
            // before the search switches, which saves expanding the same nodes again and again.
            second = std::min(PN_INF, second + second / 4);
            if (attackerToMove) {
                childThPn = std::min(thPn, second + 1);
                childThDn = addNumbers(c.dn, thDn - dn);
            } else {
                childThDn = std::min(thDn, second + 1);
                childThPn = addNumbers(c.pn, thPn - pn);
            }
            board.play(c.move);
            pnNode(ply + 1, !attackerToMove, childThPn, childThDn, c.pn, c.dn);
            board.undo();
            if (aborted_)
                break;
        }
        if (attackerToMove && pn == 0)
            for (int i = 0; i < n; ++i)
                if (children[i].pn == 0) {
                    store(board.key(), WIN, 0, children[i].move);
                    break;
                }
    }
    if (aborted_)
        return;
    PnEntry* e = pnProbe(key);
    *e = PnEntry{key, pn, dn};
}

bool ThreatSearch::proofSearch(ShapeBoard& board, std::uint64_t nodeBudget) {
    board_ = &board;
    attacker_ = board.sideToMove();
    budget_ = nodeBudget;
    aborted_ = false;
    if (hasDeadline_ && std::chrono::steady_clock::now() >= deadline_)
        return false;
    std::uint32_t pn = 0, dn = 0;
    pnNode(0, true, PN_INF, PN_INF, pn, dn);
    return !aborted_ && pn == 0;
}

} // namespace kelmo
