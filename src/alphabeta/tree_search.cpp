// The pro search's tree: iterative deepening with aspiration windows over the root moves, principal-
// variation alpha-beta with a transposition table, late-move reductions of quiet moves, and a VCF probe at
// the horizon.
#include <algorithm>

#include "alphabeta/pro_engine.h"

namespace kelmo {

namespace {

// Mate scores are stored relative to the node, read back relative to the root.
int toTable(int score, int ply) {
    if (score >= SCORE_MATE_BOUND)
        return score + ply;
    if (score <= -SCORE_MATE_BOUND)
        return score - ply;
    return score;
}

int fromTable(int score, int ply) {
    if (score >= SCORE_MATE_BOUND)
        return score - ply;
    if (score <= -SCORE_MATE_BOUND)
        return score + ply;
    return score;
}

} // namespace

// Deepens over the root moves until a limit, a mate or a single move; the move chosen. result.last gets the
// last finished iteration, and progress a line for each.
int ProEngine::deepen(ProResult& result, ProProgress* progress) {
    const int maxDepth = limits_.maxDepth > 0 ? std::min(limits_.maxDepth, MAX_SEARCH_DEPTH) : MAX_SEARCH_DEPTH;
    int chosen = root_[0].square;
    fillIteration(result.last, 0, 0);
    result.last.pvLength = 1;
    result.last.pv[0] = chosen;
    int previousScore = 0;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        if (depth > 1 && limits_.softMs > 0 && elapsedMs() >= limits_.softMs)
            break;
        int bestIndex = -1;
        int improvedIndex = -1;
        const int score = aspirationSearch(depth, previousScore, bestIndex, improvedIndex);
        if (stop_) {
            // An unfinished iteration counts only for a move that already beat the last one's.
            if (improvedIndex > 0)
                chosen = root_[improvedIndex].square;
            break;
        }
        // The best move leads the next iteration; the others keep their order.
        if (bestIndex > 0)
            root_.promote(bestIndex);
        chosen = root_[0].square;
        previousScore = score;
        fillIteration(result.last, depth, score);
        if (progress)
            progress->iterationDone(result.last);
        if (isMateScore(score) || root_.size() == 1)
            break;
        // The opponent loses to every defence tried: a proven win is worth a second look for.
        if (vctAgain(score, lateWin_)) {
            lateWinFound_ = true;
            break;
        }
    }
    return chosen;
}

// One iteration: a window around the last score, widened on the side it missed until the score falls
// inside. bestIndex gets the best root move of the last search, improvedIndex the last root move that beat
// the window in a finished search (the failing-high move leads the re-search, so it is then 0).
int ProEngine::aspirationSearch(int depth, int previousScore, int& bestIndex, int& improvedIndex) {
    const SearchParams& params = params_.search;
    int delta = params.aspirationDelta;
    int alpha = -SCORE_INFINITE, beta = SCORE_INFINITE;
    if (depth >= params.aspirationFromDepth && !isMateScore(previousScore)) {
        alpha = previousScore - delta;
        beta = previousScore + delta;
    }
    for (;;) {
        const int score = rootSearch(depth, alpha, beta, bestIndex);
        if (bestIndex >= 0)
            improvedIndex = bestIndex;
        if (stop_)
            return score;
        if (score <= alpha && alpha > -SCORE_INFINITE) {
            alpha = std::max(score - delta, -SCORE_INFINITE);
            delta *= params.aspirationWiden;
        } else if (score >= beta && beta < SCORE_INFINITE) {
            beta = std::min(score + delta, SCORE_INFINITE);
            delta *= params.aspirationWiden;
            root_.promote(bestIndex);
            improvedIndex = 0;
        } else {
            return score;
        }
    }
}

int ProEngine::rootSearch(int depth, int alpha, int beta, int& bestIndex) {
    pvLength_[0] = 0;
    bestIndex = -1;
    int best = -SCORE_INFINITE;
    for (int i = 0; i < root_.size(); ++i) {
        const int m = root_[i].square;
        if (progress_)
            progress_->rootMoveStarted(i, m);
        const int reduction = i == 0 ? 0 : rootReduction(i, depth, m);
        board_.play(m);
        int score;
        if (i == 0) {
            score = -alphaBeta(depth - 1, 1, -beta, -alpha);
        } else {
            score = -alphaBeta(depth - 1 - reduction, 1, -alpha - 1, -alpha);
            if (score > alpha && reduction)
                score = -alphaBeta(depth - 1, 1, -alpha - 1, -alpha);
            if (score > alpha && score < beta)
                score = -alphaBeta(depth - 1, 1, -beta, -alpha);
        }
        board_.undo();
        if (stop_)
            break;
        // A move about to lead is checked for the opponent's VCT first, where that check waits (lazyThreeChecks).
        if (score > alpha)
            score = checkedRootScore(m, score);
        root_[i].score = score;
        if (score > best) {
            best = score;
            if (score > alpha) {
                bestIndex = i;
                alpha = score;
                updatePv(0, m);
                if (score >= beta)
                    break;
            }
        }
    }
    return best;
}

// The budget of a node's look for the opponent's continuous fours behind a pass: 0 where it does not look.
std::uint64_t ProEngine::nearRootThreatNodes(int ply) const {
    if (ply > params_.search.nearRootPlies)
        return 0;
    return ply == 0 ? budget(params_.threats.rootThreat)
           : ply == 1 ? params_.threats.nearRootThreat
                      : params_.threats.deeperThreat;
}

// The node's score without a search of its moves, when it has one: a five to make or two to face, a line
// that cannot beat the window, the ply limit, the horizon, or a win in three. The window narrows to the
// lines that can still be made from here.
bool ProEngine::settled(int depth, int ply, int& alpha, int& beta, int& score) {
    const int me = board_.sideToMove();
    const int other = 1 - me;
    if (board_.count(me, SHAPE_FIVE) > 0) {
        pv_[ply][ply] = board_.squares(me, SHAPE_FIVE)[0];
        pvLength_[ply] = ply + 1;
        score = SCORE_MATE - ply - 1;
        return true;
    }
    // No line from here is shorter than these.
    alpha = std::max(alpha, -SCORE_MATE + ply + 2);
    beta = std::min(beta, SCORE_MATE - ply - 1);
    if (alpha >= beta) {
        score = alpha;
        return true;
    }
    const int opponentFives = board_.count(other, SHAPE_FIVE);
    if (opponentFives == 1 && board_.fiveStands(other)) {
        // Renju: black may not play the one block.
        pv_[ply][ply] = board_.squares(other, SHAPE_FIVE)[0];
        pvLength_[ply] = ply + 1;
        score = -(SCORE_MATE - ply - 2);
        return true;
    }
    if (opponentFives >= 2) {
        // Whichever five is blocked, the other is made.
        if (ply + 2 <= MAX_PLY) {
            pv_[ply][ply] = board_.squares(other, SHAPE_FIVE)[0];
            pv_[ply][ply + 1] = board_.squares(other, SHAPE_FIVE)[1];
            pvLength_[ply] = ply + 2;
        }
        score = -(SCORE_MATE - ply - 2);
        return true;
    }
    if (ply >= MAX_PLY - 2) {
        score = evaluate(board_, params_.eval, tempo());
        return true;
    }
    // A five to block is played out past the horizon: the line is forced, and a four is no quiet position.
    if (depth <= 0 && opponentFives == 0) {
        score = horizon(ply);
        return true;
    }
    if (opponentFives == 0 && canWinInThree()) {
        score = winInThree(ply);
        return true;
    }
    return false;
}

int ProEngine::alphaBeta(int depth, int ply, int alpha, int beta) {
    pvLength_[ply] = ply;
    countNodes(1);
    if (stop_)
        return 0;
    int score = 0;
    if (settled(depth, ply, alpha, beta, score))
        return score;

    const bool pvNode = beta - alpha > 1;
    const std::uint64_t key = board_.key();
    int ttMove = -1;
    if (const TtEntry* entry = table_.probe(key)) {
        ttMove = entry->move;
        if (!pvNode && entry->depth >= depth) {
            const int s = fromTable(entry->score, ply);
            if (entry->bound == BOUND_EXACT || (entry->bound == BOUND_LOWER && s >= beta) ||
                (entry->bound == BOUND_UPPER && s <= alpha))
                return s;
        }
    }

    // The prunings that apply at this depth, off the principal variation and with no win in two to answer;
    // with all of them off (the default) a node asks nothing more.
    const SearchParams& params = params_.search;
    const bool nullMoveHere = params.nullMoveFromDepth > 0 && depth >= params.nullMoveFromDepth;
    const bool pruneQuietHere = depth <= params.futilityDepth || depth <= params.lateMoveDepth;
    const bool prunable = !pvNode && (nullMoveHere || pruneQuietHere) && !facingWinInTwo();
    const int staticEval =
        prunable && (nullMoveHere || depth <= params.futilityDepth) ? evaluate(board_, params_.eval, tempo()) : 0;
    if (prunable && nullMoveHere && staticEval >= beta && board_.lastMove() >= 0 && beta < SCORE_MATE_BOUND) {
        const int reduction = params.nullMoveReduction + (depth >= params.nullMoveDeepFrom ? 1 : 0);
        board_.playNull();
        const int nullScore = -alphaBeta(depth - 1 - reduction, ply + 1, -beta, -beta + 1);
        board_.undo();
        if (stop_)
            return 0;
        // A mate behind a pass is not a mate behind a move.
        if (nullScore >= beta)
            return nullScore >= SCORE_MATE_BOUND ? beta : nullScore;
    }

    MovePicker picker(board_, threats_, history_, params_, learnedOrder(), ply, ttMove, nearRootThreatNodes(ply),
                      moves_[ply]);
    if (picker.searchedThreats())
        countThreatNodes();
    const int n = picker.count();
    if (n == 0)
        return 0;  // a full board: a draw

    const int me = board_.sideToMove();
    const int originalAlpha = alpha;
    int best = -SCORE_INFINITE;
    int bestMove = -1;
    bool pruned = false;
    for (int i = 0, m = picker.next(); m >= 0; ++i, m = picker.next()) {
        if (prunable && pruneQuietHere && i > 0 && !picker.forced() &&
            ((depth <= params.futilityDepth && staticEval + params.futilityMargin * depth <= alpha) ||
             (depth <= params.lateMoveDepth && i >= params.lateMoveBase + params.lateMovePerDepth * depth)) &&
            quietMove(ply, m)) {
            pruned = true;
            continue;
        }
        // A single reply costs no depth: the line it belongs to is as forced as it gets.
        const int newDepth = n == 1 ? depth : depth - 1;
        const int reduction = picker.forced() || i == 0 ? 0 : lateMoveReduction(i, depth, ply, m);
        board_.play(m);
        if (i == 0) {
            score = -alphaBeta(newDepth, ply + 1, -beta, -alpha);
        } else {
            score = -alphaBeta(newDepth - reduction, ply + 1, -alpha - 1, -alpha);
            if (score > alpha && reduction)
                score = -alphaBeta(newDepth, ply + 1, -alpha - 1, -alpha);
            if (score > alpha && score < beta)
                score = -alphaBeta(newDepth, ply + 1, -beta, -alpha);
        }
        board_.undo();
        if (stop_)
            return 0;
        if (score <= best)
            continue;
        best = score;
        bestMove = m;
        if (score <= alpha)
            continue;
        alpha = score;
        updatePv(ply, m);
        if (alpha >= beta) {
            if (!picker.forced())
                history_.cutoff(ply, me, m, board_.lastMove(), depth, params_.search);
            break;
        }
    }
    // A loss is proven only when every move was looked at: behind the best few squares, it is a bad position.
    if (best <= -SCORE_MATE_BOUND && !picker.forced() && (n < board_.inPlayCount() || pruned))
        best = -UNPROVEN_LOSS;
    const Bound bound = best >= beta ? BOUND_LOWER : best > originalAlpha ? BOUND_EXACT : BOUND_UPPER;
    table_.store(key, toTable(best, ply), bestMove, depth, bound);
    return best;
}

// A move that neither makes nor spoils a shape of quietBelow or better (built in: an open three), and no
// killer.
bool ProEngine::quietMove(int ply, int move) const {
    const int me = board_.sideToMove();
    const int below = params_.search.quietBelow;
    return !history_.isKiller(ply, move) && board_.shape(move, me) < below && board_.shape(move, 1 - me) < below;
}

// The opponent has an open four, a double four or a four-three to make: the side to move must answer.
bool ProEngine::facingWinInTwo() const {
    const int other = 1 - board_.sideToMove();
    return board_.count(other, SHAPE_OPEN_FOUR) + board_.count(other, SHAPE_FOUR_FOUR) +
               board_.count(other, SHAPE_FOUR_THREE) > 0;
}

// Plies taken off a late quiet root move (rootReduceFromMove), never where the root's moves answer a threat
// nor for a square that answers the opponent's threat behind a pass.
int ProEngine::rootReduction(int index, int depth, int move) const {
    const SearchParams& params = params_.search;
    if (params.rootReduceFromMove <= 0 || index < params.rootReduceFromMove || depth < params.reduceFromDepth ||
        rootForced_ || (threatBehindPass_ && answersThreat_[move]) || !quietMove(0, move))
        return 0;
    return 1;
}

// Plies taken off a late quiet move at a depth worth it.
int ProEngine::lateMoveReduction(int index, int depth, int ply, int move) const {
    const SearchParams& params = params_.search;
    if (index < params.reduceFromMove || depth < params.reduceFromDepth || !quietMove(ply, move))
        return 0;
    return index >= params.deepReduceFromMove && depth >= params.deepReduceFromDepth ? 2 : 1;
}

// The side to move has an open four or a double four to make and the opponent no four to answer with.
bool ProEngine::canWinInThree() const {
    const int me = board_.sideToMove();
    return board_.count(me, SHAPE_OPEN_FOUR) + board_.count(me, SHAPE_FOUR_FOUR) > 0 &&
           board_.countAtLeast(1 - me, SHAPE_FOUR) == 0;
}

// The win canWinInThree sees: the move, a block of one of its fives, the other five.
int ProEngine::winInThree(int ply) {
    const int me = board_.sideToMove();
    const int move = board_.count(me, SHAPE_OPEN_FOUR) > 0 ? board_.squares(me, SHAPE_OPEN_FOUR)[0]
                                                           : board_.squares(me, SHAPE_FOUR_FOUR)[0];
    if (ply + 3 <= MAX_PLY) {
        board_.play(move);
        pv_[ply][ply] = move;
        pv_[ply][ply + 1] = board_.squares(me, SHAPE_FIVE)[0];
        pv_[ply][ply + 2] = board_.squares(me, SHAPE_FIVE)[1];
        pvLength_[ply] = ply + 3;
        board_.undo();
    }
    return SCORE_MATE - ply - 3;
}

int ProEngine::horizon(int ply) {
    // Neither side has a five to make (the caller saw to that). Where the side to move's fours are all plain
    // ones, a short VCF seldom wins and costs the most: the leaf takes the horizonPlainFours budget (built in,
    // none) instead, or horizonManyPlainFours where there are three or more of them.
    const int me = board_.sideToMove();
    const int fours = board_.countAtLeast(me, SHAPE_FOUR);
    if (fours > 0) {
        if (canWinInThree())
            return winInThree(ply);
        const ThreatBudgets& threats = params_.threats;
        const std::uint64_t nodes = fours > board_.count(me, SHAPE_FOUR) ? threats.horizon
                                    : fours >= 3                         ? threats.horizonManyPlainFours
                                                                         : threats.horizonPlainFours;
        ThreatLine line;
        const bool won = nodes > 0 && vcf(nodes, &line);
        if (won) {
            // The line goes into the principal variation: a mate is reported with the moves that make it.
            const int length = std::min(line.length, MAX_PLY - ply);
            for (int i = 0; i < length; ++i)
                pv_[ply][ply + i] = line.moves[i];
            pvLength_[ply] = ply + length;
            return SCORE_MATE - ply - line.length;
        }
    }
    return evaluate(board_, params_.eval, tempo());
}

} // namespace kelmo
