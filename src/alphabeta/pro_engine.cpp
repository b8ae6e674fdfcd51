// The course of one search: set-up, the positions decided before any search, the proven win, the root's
// moves and their checks, the deepening loop and the final check of the chosen move; with the clock, the
// node count and the threat budgets every part reads.
#include "alphabeta/pro_engine.h"

#include <algorithm>

namespace kelmo {

ProEngine::ProEngine(std::size_t tableBytes, const ProParams& params)
    : params_(params),
      threats_(tableBytes / params.search.threatTableShare),
      table_(tableBytes - tableBytes / params.search.threatTableShare) {
    tableBytes_ = table_.bytes() + threats_.tableBytes();
    usePatternValues();
    clear();
}

void ProEngine::resize(std::size_t tableBytes) {
    const std::size_t threatBytes = tableBytes / params_.search.threatTableShare;
    threats_.resize(threatBytes);
    table_.resize(tableBytes - threatBytes);
    tableBytes_ = table_.bytes() + threats_.tableBytes();
    clear();
}

void ProEngine::clear() {
    threats_.clear();
    table_.clear();
    history_.clear();
}

void ProEngine::setParams(const ProParams& params) {
    const bool resplit = params.search.threatTableShare != params_.search.threatTableShare;
    const std::size_t bytes = tableBytes_;
    params_ = params;
    if (params_.search.threatTableShare < 1)
        params_.search.threatTableShare = 1;
    if (resplit)
        resize(bytes);
    usePatternValues();
}

void ProEngine::usePatternValues() {
    if (!learnedInUse()) {
        board_.setPatternValues(nullptr);
        return;
    }
    orderValues_ = learnedOrderValues(params_.learned.orderPercent);
    patternValues_ = learnedPatternValues(params_.learned.scalePercent);
    board_.setPatternValues(patternValues_.data());
}

ProResult ProEngine::search(std::span<const Stone> stones, int sideToMove, const ProLimits& limits,
                            ProProgress* progress, std::span<const std::int16_t> banned) {
    startSearch(stones, sideToMove, limits, banned);
    progress_ = progress;
    ProResult result;
    if (trivialMove(result))
        return result;

    // A proven win is played at once, with its line. The threat search plays a forced block itself.
    ThreatLine line;
    const bool won = provenWin(line);
    ProStageTimes& stages = result.stages;
    stages.probeMs = elapsedMs();
    if (won && allowed(line.moves[0]))
        return provenResult(result, line);

    // A five to block and no win through it: the block is the one move, with a win behind it now and then.
    const int other = 1 - board_.sideToMove();
    if (board_.count(other, SHAPE_FIVE) > 0 && allowed(board_.squares(other, SHAPE_FIVE)[0])) {
        root_.clear();
        root_.add(board_.squares(other, SHAPE_FIVE)[0]);
        if (quietWin(line))
            return provenResult(result, line);
        return finish(result, root_[0].square, 1, 0);
    }

    std::uint64_t safetyVctNodes = 0;
    const bool forced = buildRootMoves(safetyVctNodes);
    rootForced_ = forced;
    if (anyBanned_)
        dropBannedMoves();
    stages.rootMovesMs = elapsedMs() - stages.probeMs;
    stages.rootMoves = root_.size();
    stages.forced = forced;
    stages.threatBehindPass = threatBehindPass_;
    dropUnsafeMoves(safetyVctNodes);
    stages.checksMs = elapsedMs() - stages.probeMs - stages.rootMovesMs;
    stages.rootMovesKept = root_.size();
    // Against a threat of the opponent's, an answer that makes no threat may still win: one that leaves a
    // threat of the side to move's own standing, against which every reply fails. Proven, it is played at
    // once with its line. (Tried only here: behind quiet moves in general it cost more of the turn than it
    // found.)
    if (forced && quietWin(line))
        return provenResult(result, line);
    stop_ = false;  // the root's checks are not abandoned; the first iteration always gets its start

    const std::int64_t deepeningFrom = elapsedMs();
    const int chosen = deepen(result, progress);
    const std::int64_t verifyFrom = elapsedMs();
    stages.deepeningMs = verifyFrom - deepeningFrom;
    if (lateWinFound_)
        return provenResult(result, lateWin_);
    result.square = verifiedMove(heldMove(chosen));
    stages.verifyMs = elapsedMs() - verifyFrom;
    if (result.square != chosen) {
        result.last.pvLength = 1;
        result.last.pv[0] = result.square;
    }
    return result;
}

void ProEngine::startSearch(std::span<const Stone> stones, int sideToMove, const ProLimits& limits,
                            std::span<const std::int16_t> banned) {
    start_ = std::chrono::steady_clock::now();
    if (anyBanned_)
        std::fill(std::begin(banned_), std::end(banned_), false);
    anyBanned_ = !banned.empty();
    for (std::int16_t s : banned)
        if (s >= 0 && s < PRO_SQUARE_NB)
            banned_[s] = true;
    limits_ = limits;
    if (limits.hardMs > 0)
        threats_.setDeadline(start_ + std::chrono::milliseconds(limits.hardMs));
    else
        threats_.clearDeadline();
    threats_.setStop(limits.stop);
    threats_.setProofSearchFrom(params_.threats.proofSearchFrom);
    threats_.setDeepeningPercent(params_.threats.deepeningPercent);
    threats_.setContestedThreeThrees(params_.threats.contestedThreeThrees != 0);
    nodes_ = 0;
    nextPoll_ = POLL_INTERVAL;
    stop_ = false;
    quietBehindPass_ = false;
    lazyVctNodes_ = 0;
    threatNodesPerMs_ = params_.speed.assumedNodesPerMs;
    vctAgainDone_ = false;
    lateWinFound_ = false;
    // The board's fives follow the rule, renju's with black's colour: the side with more stones, or with
    // as many the side to move.
    if (rule_ != board_.rule() || rule_ != Rule::FREESTYLE) {
        int count[PLAYER_NB] = {};
        for (const Stone& stone : stones)
            ++count[stone.player ? 1 : 0];
        const int black = count[0] != count[1] ? (count[1] > count[0] ? 1 : 0) : (sideToMove ? 1 : 0);
        if (rule_ != board_.rule() || black != board_.black())
            board_.setRule(rule_, black);
    }
    board_.setUp(stones, sideToMove);
    table_.newSearch();
    history_.clearKillers();
}

bool ProEngine::trivialMove(ProResult& result) {
    const int me = board_.sideToMove();
    const int other = 1 - me;
    if (board_.stoneCount() == 0) {
        finish(result, board_.centre(), 0, 0);
        return true;
    }
    if (board_.inPlayCount() == 0) {
        int empty = -1;
        for (int s = 0; s < PRO_SQUARE_NB && empty < 0; ++s)
            if (board_.isEmpty(s))
                empty = s;
        finish(result, empty, 0, 0);
        return true;
    }
    if (const int s = firstAllowed(board_.squares(me, SHAPE_FIVE)); s >= 0) {
        result.provenWin = true;
        result.winLine.length = 1;
        result.winLine.moves[0] = s;
        finish(result, s, 1, SCORE_MATE - 1);
        return true;
    }
    if (board_.count(other, SHAPE_FIVE) > 1) {
        if (const int s = firstAllowed(board_.squares(other, SHAPE_FIVE)); s >= 0) {
            finish(result, s, 1, -(SCORE_MATE - 2));
            return true;
        }
    }
    return false;
}

int ProEngine::firstAllowed(std::span<const std::int16_t> squares) const {
    for (std::int16_t s : squares)
        if (allowed(s))
            return s;
    return -1;
}

ProResult ProEngine::finish(ProResult& result, int square, int depth, int score) {
    result.square = square;
    pv_[0][0] = square;
    pvLength_[0] = square >= 0 ? 1 : 0;
    fillIteration(result.last, depth, score);
    return result;
}

// A proven win: its first move, at once, with the whole line however long.
ProResult ProEngine::provenResult(ProResult& result, const ThreatLine& line) {
    result.provenWin = true;
    result.winLine = line;
    result.square = line.moves[0];
    pvLength_[0] = std::min(line.length, MAX_PLY);
    for (int i = 0; i < pvLength_[0]; ++i)
        pv_[0][i] = line.moves[i];
    fillIteration(result.last, 0, SCORE_MATE - line.length);
    result.last.mateIn = line.length;
    return result;
}

std::int64_t ProEngine::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

// On the clock, past percent of the hard limit.
bool ProEngine::overShare(std::int64_t percent) const {
    return limits_.hardMs > 0 && elapsedMs() * 100 >= limits_.hardMs * percent;
}

void ProEngine::pollStop() {
    if (limits_.nodeCap && nodes_ >= limits_.nodeCap)
        stop_ = true;
    if (limits_.hardMs > 0 && elapsedMs() >= deepeningStopMs())
        stop_ = true;
    if (limits_.stop && limits_.stop->load(std::memory_order_relaxed))
        stop_ = true;
}

void ProEngine::countNodes(std::uint64_t nodes) {
    nodes_ += nodes;
    if (nodes_ >= nextPoll_) {
        nextPoll_ = nodes_ + POLL_INTERVAL;
        pollStop();
    }
}

std::uint64_t ProEngine::budget(Budget b) const {
    if (limits_.hardMs <= 0)
        return b.fixed;
    return std::max<std::uint64_t>(params_.speed.minNodes, static_cast<std::uint64_t>(limits_.hardMs) * b.perMs);
}

std::uint64_t ProEngine::affordableNodes(std::uint64_t nodes, std::int64_t ms) const {
    const std::uint64_t affordable = ms > 0 ? threatNodesPerMs_ * static_cast<std::uint64_t>(ms) : 0;
    return std::min(nodes, std::max(params_.speed.minNodes, affordable));
}

void ProEngine::updatePv(int ply, int move) {
    pv_[ply][ply] = move;
    const int childLength = ply + 1 < MAX_PLY ? pvLength_[ply + 1] : ply + 1;
    for (int i = ply + 1; i < childLength; ++i)
        pv_[ply][i] = pv_[ply + 1][i];
    pvLength_[ply] = std::max(childLength, ply + 1);
}

void ProEngine::fillIteration(ProIteration& it, int depth, int score) const {
    it.depth = depth;
    it.score = score;
    it.mateIn = score >= SCORE_MATE_BOUND ? SCORE_MATE - score : score <= -SCORE_MATE_BOUND ? -(SCORE_MATE + score) : 0;
    it.nodes = nodes_;
    it.elapsedMs = elapsedMs();
    it.pvLength = std::min(pvLength_[0], MAX_PV);
    for (int i = 0; i < it.pvLength; ++i)
        it.pv[i] = pv_[0][i];
    // A win is claimed only with every move of it shown; a longer one is reported by its score alone.
    if (it.mateIn > 0 && it.pvLength < it.mateIn)
        it.mateIn = 0;
}

} // namespace kelmo
