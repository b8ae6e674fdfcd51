// The pro search's root: the proven-win probe, the root moves and the check that drops the ones after which
// the opponent has a forced five, the win behind a quiet answer to a threat, and the final check of the
// chosen move.
#include <algorithm>

#include "alphabeta/pro_engine.h"

namespace kelmo {

// The side to move's own win by fours, then by threes, before anything else.
bool ProEngine::provenWin(ThreatLine& line) {
    bool won = vcf(budget(params_.threats.rootVcf), &line);
    if (!won) {
        std::uint64_t nodes = budget(params_.threats.rootVct);
        if (limits_.hardMs > 0) {
            // The threat search has no clock: on a busy machine its budget shrinks to what its share of the
            // turn affords at the speed the VCF just showed.
            const SpeedModel& speed = params_.speed;
            const std::int64_t spent = elapsedMs();
            threatNodesPerMs_ =
                spent >= speed.sampleMs ? nodes_ / static_cast<std::uint64_t>(spent) : speed.assumedNodesPerMs;
            nodes = affordableNodes(nodes, limits_.hardMs * params_.time.rootVctPercent / 100 - spent);
        }
        won = vct(nodes, &line);
    }
    return won && line.length > 0;
}

// The root's VCT again, on the larger budget, where an iteration of the deepening scored `score`: once a
// turn, from vctAgainFrom up. The threat tables still hold the first look's work, so this one goes on from
// where that stopped. On the clock it may run past the soft limit, up to where the deepening would stop.
bool ProEngine::vctAgain(int score, ThreatLine& line) {
    const int from = params_.root.vctAgainFrom;
    if (vctAgainDone_ || from <= 0 || score < from || isMateScore(score))
        return false;
    vctAgainDone_ = true;
    std::uint64_t nodes = budget(params_.threats.rootVctAgain);
    if (limits_.hardMs > 0) {
        const std::int64_t spent = elapsedMs();
        // Up to where the deepening itself would stop: the position already scores as won, and a proof is
        // worth more than another iteration; the final check keeps its reserve.
        const std::int64_t share =
            std::min(limits_.hardMs * params_.time.rootVctAgainPercent / 100, deepeningStopMs() - spent);
        if (share <= 0)
            return false;
        nodes = affordableNodes(nodes, share);
    }
    return vct(nodes, &line) && line.length > 0 && allowed(line.moves[0]);
}

// The root's moves: the answers to the opponent's threats, or the best squares and, when the opponent could
// start a threat of threes and fours if the side to move passed, its answers too (the squares of its line,
// the blocks of each three on it, the side to move's own fours), which the best squares may all lose to.
// True when the moves are only answers to a threat. safetyVctNodes gets the budget of the VCT check after
// each move.
bool ProEngine::buildRootMoves(std::uint64_t& safetyVctNodes) {
    MovePicker picker(board_, threats_, history_, params_, learnedOrder(), 0, -1, nearRootThreatNodes(0), moves_[0]);
    if (picker.searchedThreats())
        countThreatNodes();
    root_.clear();
    for (int m = picker.next(); m >= 0; m = picker.next())
        root_.add(m);

    const ThreatBudgets& budgets = params_.threats;
    safetyVctNodes = budget(budgets.safetyVct);
    quietBehindPass_ = false;
    if (threatBehindPass_) {
        std::fill(std::begin(answersThreat_), std::end(answersThreat_), false);
        threatBehindPass_ = false;
    }
    if (picker.forced())
        return true;
    int found[MAX_MOVES];
    const int count = threats_.opponentThreat(board_, true, budget(budgets.rootThreatVct), found, MAX_MOVES);
    // A move that leaves this threat standing loses to it in about as many nodes as it took to find: a few
    // times that is enough to see it, and the moves that hold stop costing the full budget.
    if (count > 0)
        safetyVctNodes = std::min(budget(budgets.safetyVctThreat),
                                  std::max(budgets.safetyVctFloor, budgets.safetyVctFactor * threats_.nodes()));
    else if (board_.rule() == Rule::FREESTYLE) {
        quietBehindPass_ = true;
        safetyVctNodes = budget(budgets.safetyVctNoThreat);
    }
    countThreatNodes();
    threatBehindPass_ = count > 0;
    for (int i = 0; i < count; ++i)
        answersThreat_[found[i]] = true;
    for (int i = 0; i < count && !root_.full(); ++i)
        if (!root_.contains(found[i]) && allowed(found[i]))
            root_.add(found[i]);
    return false;
}

void ProEngine::dropBannedMoves() {
    const RootMoves listed = root_;
    root_.keepIf([&](int i) { return allowed(root_[i].square); });
    if (root_.size() > 0)
        return;
    // Every answer the picker had is banned (a five to block on a square the rule forbids): the game is
    // likely lost, but a legal square still beats a forfeit.
    int best = -1, bestValue = 0;
    for (std::int16_t s : board_.inPlay()) {
        if (!allowed(s))
            continue;
        const int value = moveValue(board_, s, params_.order, learnedOrder());
        if (best < 0 || value > bestValue) {
            best = s;
            bestValue = value;
        }
    }
    for (int s = 0; s < PRO_SQUARE_NB && best < 0; ++s)
        if (board_.isEmpty(s) && allowed(s))
            best = s;
    // No square at all is allowed: the list stays as it was rather than empty.
    if (best >= 0)
        root_.add(best);
    else
        root_ = listed;
}

// The allowed squares in play that the root's list leaves out, best by shape first: where every listed move
// loses, a quiet block ahead of the threat may be among them.
TopList ProEngine::squaresBeyondRoot() const {
    bool listed[PRO_SQUARE_NB] = {};
    for (int i = 0; i < root_.size(); ++i)
        listed[root_[i].square] = true;
    TopList others(MAX_MOVES);
    for (std::int16_t s : board_.inPlay())
        if (!listed[s] && allowed(s))
            others.offer(s, moveValue(board_, s, params_.order, learnedOrder()));
    return others;
}

// What the opponent has after the move: fours are always asked about, threes when asked. On the clock, the
// checks give way to the search after a share of the turn.
RootLoss ProEngine::lossAfter(int square, bool threes, std::uint64_t safetyVctNodes) {
    const TimeParams& time = params_.time;
    if (limits_.hardMs > 0 && elapsedMs() * time.safetyFoursShare >= limits_.hardMs)
        return RootLoss::UNCHECKED;
    board_.play(square);
    const bool fours = vcf(budget(params_.threats.safety), nullptr);
    RootLoss loss = fours ? RootLoss::BY_FOURS : RootLoss::NONE;
    if (!fours && threes) {
        if (limits_.hardMs <= 0 || elapsedMs() * time.safetyThreesShare < limits_.hardMs) {
            loss = vct(safetyVctNodes, nullptr) ? RootLoss::BY_THREES : RootLoss::NONE;
        } else {
            loss = RootLoss::UNCHECKED;
        }
    }
    board_.undo();
    return loss;
}

// A move after which the opponent wins by fours is dropped while another move holds; then, as far as the
// threat search can tell within its budget, one after which it wins by threes.
void ProEngine::dropUnsafeMoves(std::uint64_t safetyVctNodes) {
    if (root_.size() <= 1)
        return;
    const bool lazy = params_.root.lazyThreeChecks != 0;
    if (lazy) {
        lazyVctNodes_ = safetyVctNodes;
        std::fill(std::begin(lazyChecked_), std::end(lazyChecked_), std::uint8_t{0});
    }
    RootLoss losesTo[RootMoves::CAPACITY];
    RootLoss leastLoss = RootLoss::BY_FOURS;
    // Against a threat behind a pass, its answers may go first: they are the moves likely to hold, and a
    // move that leaves the threat standing loses to it.
    const bool answersFirst = params_.root.answersFirst && threatBehindPass_;
    int order[RootMoves::CAPACITY];
    int n = 0;
    for (int pass = answersFirst ? 0 : 1; pass < 2; ++pass)
        for (int i = 0; i < root_.size(); ++i)
            if (!answersFirst || answersThreat_[root_[i].square] == (pass == 0))
                order[n++] = i;
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        const bool answers = answersThreat_[root_[i].square];
        // 2: a move that does not answer the threat is taken to lose to it, unlooked at: finding the line
        // again after such a move takes the threat search several times what finding it behind the pass did.
        // 3: the same, except for a move that makes a three of the side to move's own, which a threat of
        // threes may have to answer.
        const bool presumed = answersFirst && params_.root.answersFirst >= 2 && !answers &&
                              (params_.root.answersFirst == 2 ||
                               board_.shape(root_[i].square, board_.sideToMove()) < SHAPE_THREE);
        RootLoss loss = presumed ? RootLoss::BY_THREES : lossAfter(root_[i].square, !lazy, safetyVctNodes);
        // A move not checked counts as safe, unless it leaves a threat behind a pass unanswered.
        if (loss == RootLoss::UNCHECKED && answersFirst && !answers)
            loss = RootLoss::BY_THREES;
        losesTo[i] = std::max(RootLoss::NONE, loss);
        leastLoss = std::min(leastLoss, losesTo[i]);
    }
    // Every move listed loses, as far as the checks can tell: another square in play may hold where they do
    // not (a quiet block ahead of the threat, a threat of the side to move's own elsewhere). The best of them
    // by shape are checked the same way while the turn allows, and those that lose less join the list.
    if (leastLoss > RootLoss::NONE) {
        const RootLoss listedLoss = leastLoss;
        const TopList others = squaresBeyondRoot();
        for (int k = 0; k < others.count && !root_.full(); ++k) {
            const RootLoss loss = lossAfter(others.square[k], listedLoss == RootLoss::BY_THREES, safetyVctNodes);
            if (loss == RootLoss::UNCHECKED)
                break;
            if (loss < listedLoss) {
                losesTo[root_.size()] = loss;
                root_.add(others.square[k]);
                leastLoss = std::min(leastLoss, loss);
            }
        }
    }
    root_.keepIf([&](int i) { return losesTo[i] == leastLoss; });
}

int ProEngine::checkedRootScore(int square, int score) {
    if (lazyVctNodes_ == 0 || score >= SCORE_MATE_BOUND)
        return score;
    if (lazyChecked_[square] == 0) {
        board_.play(square);
        lazyChecked_[square] = vct(lazyVctNodes_, nullptr) ? 2 : 1;
        board_.undo();
    }
    return lazyChecked_[square] == 2 ? std::min(score, -UNPROVEN_LOSS) : score;
}

// Every move that came to lead was lost: the listed moves not looked at yet, then the best other squares by
// shape (a quiet block ahead of the threat, as the checks before the search try), until one holds.
int ProEngine::heldMove(int chosen) {
    if (lazyVctNodes_ == 0 || lazyChecked_[chosen] != 2)
        return chosen;
    const auto outOfTime = [&] {
        return limits_.hardMs > 0 && elapsedMs() >= limits_.hardMs - limits_.hardMs / params_.time.furtherCheckShare;
    };
    const auto holds = [&](int square) {
        board_.play(square);
        const bool lost = vcf(budget(params_.threats.safety), nullptr) || vct(lazyVctNodes_, nullptr);
        board_.undo();
        lazyChecked_[square] = lost ? 2 : 1;
        return !lost;
    };
    for (int i = 0; i < root_.size(); ++i) {
        const int s = root_[i].square;
        if (lazyChecked_[s] == 0 && !outOfTime() && holds(s))
            return s;
    }
    const TopList others = squaresBeyondRoot();
    for (int k = 0; k < others.count && !outOfTime(); ++k)
        if (holds(others.square[k]))
            return others.square[k];
    return chosen;
}

// The first root moves, each played and asked: if the opponent passed, would the side to move win by threes
// and fours? And does that win stand after every answer the threat search names (the squares of the line,
// the blocks of its threes, the opponent's own fours) and after every open three of the opponent's? A yes to
// both is a win in two steps that the threat search alone, which only plays threats, cannot see. line gets
// the move, the first answer and the win after it.
bool ProEngine::quietWin(ThreatLine& line) {
    const int me = board_.sideToMove(), other = 1 - me;
    const std::int64_t cutoff = params_.time.quietWinPercent;
    for (int i = 0; i < std::min(root_.size(), params_.root.quietWinMoves) && !overShare(cutoff); ++i) {
        const int move = root_[i].square;
        board_.play(move);
        int answers[PRO_SQUARE_NB];
        int count = 0;
        if (board_.count(other, SHAPE_FIVE) == 0)
            count = threats_.opponentThreat(board_, true, budget(params_.threats.quietThreat), answers, PRO_SQUARE_NB);
        countThreatNodes();
        // The opponent has a free move here, so its open threes answer too: one stands against a win that
        // plays a three of its own, whose free reply makes the open four.
        if (count > 0) {
            bool listed[PRO_SQUARE_NB] = {};
            for (int k = 0; k < count; ++k)
                listed[answers[k]] = true;
            for (Shape shape : {SHAPE_THREE, SHAPE_THREE_THREE})
                for (std::int16_t s : board_.squares(other, shape))
                    if (!listed[s]) {
                        listed[s] = true;
                        answers[count++] = s;
                    }
        }
        bool won = count > 0;
        ThreatLine after;
        for (int k = 0; k < count && won; ++k) {
            if (overShare(cutoff)) {
                won = false;
                break;
            }
            board_.play(answers[k]);
            ThreatLine win;
            if (board_.count(me, SHAPE_FIVE) > 0) {
                win.length = 1;
                win.moves[0] = board_.squares(me, SHAPE_FIVE)[0];
            } else {
                const std::uint64_t nodes = budget(params_.threats.quietAnswer);
                // Only the last search's nodes are counted here, the VCF's not when the VCT follows it: the
                // count decides where the clock is read, and the bench's searches are pinned to it.
                won = threats_.vcf(board_, nodes, &win) || threats_.vct(board_, nodes, &win);
                countThreatNodes();
            }
            board_.undo();
            if (won && k == 0)
                after = win;
        }
        board_.undo();
        if (won && after.length + 2 <= MAX_THREAT_LINE) {
            line.length = after.length + 2;
            line.moves[0] = move;
            line.moves[1] = answers[0];
            for (int k = 0; k < after.length; ++k)
                line.moves[k + 2] = after.moves[k];
            return true;
        }
    }
    return false;
}

// The chosen move once more against the opponent's threats, with a longer look than the root's first
// check: when it loses to a VCT after all, the next root moves in the search's order take its place.
int ProEngine::verifiedMove(int chosen) {
    if (root_.size() <= 1)
        return chosen;
    const std::uint64_t nodes = budget(quietBehindPass_ ? params_.threats.verifyNoThreat : params_.threats.verify);
    int candidate = chosen;
    int next = 0;
    for (int tried = 0; tried < params_.root.verifyMoves; ++tried) {
        if (tried > 0 && limits_.hardMs > 0 &&
            elapsedMs() >= limits_.hardMs - limits_.hardMs / params_.time.furtherCheckShare)
            return candidate;
        board_.play(candidate);
        const bool loses = vct(nodes, nullptr);
        board_.undo();
        if (!loses)
            return candidate;
        // Another move is at worst not known to lose.
        while (next < root_.size() && root_[next].square == chosen)
            ++next;
        if (next == root_.size())
            return chosen;
        candidate = root_[next++].square;
    }
    return candidate;
}

} // namespace kelmo
