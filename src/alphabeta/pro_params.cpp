// The parameter file of the pro brain: every field of ProParams under one name, read and written through
// one list so that the two can never disagree. And the time rule's turn budget.
#include "alphabeta/pro_params.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <cstdint>

namespace kelmo {

namespace {

// Calls visit(name, field) for every tuning number of params, in the file's order.
template <class Params, class Visit>
void forEachParam(Params& p, Visit&& visit) {
    // A budget is two numbers under one name: "threats.rootVcf" gives "threats.rootVcf.fixed" and
    // "threats.rootVcf.perMs", the fixed count used with no clock and the per-millisecond rate
    // scaled by the hard limit.
    auto budget = [&](const std::string& name, auto& b) {
        visit(name + ".fixed", b.fixed);
        visit(name + ".perMs", b.perMs);
    };
    // This order is the order writeProParams emits; reading accepts lines in any order, since each
    // line is matched against the whole list.
    visit("time.turnPercent", p.time.turnPercent);
    visit("time.replyMarginMs", p.time.replyMarginMs);
    visit("time.gameStones", p.time.gameStones);
    visit("time.minMovesLeft", p.time.minMovesLeft);
    visit("time.softPercent", p.time.softPercent);
    visit("time.checkShare", p.time.checkShare);
    visit("time.furtherCheckShare", p.time.furtherCheckShare);
    visit("time.rootVctPercent", p.time.rootVctPercent);
    visit("time.rootVctAgainPercent", p.time.rootVctAgainPercent);
    visit("time.quietWinPercent", p.time.quietWinPercent);
    visit("time.safetyFoursShare", p.time.safetyFoursShare);
    visit("time.safetyThreesShare", p.time.safetyThreesShare);
    visit("speed.assumedNodesPerMs", p.speed.assumedNodesPerMs);
    visit("speed.sampleMs", p.speed.sampleMs);
    visit("speed.minNodes", p.speed.minNodes);
    budget("threats.rootVcf", p.threats.rootVcf);
    budget("threats.rootVct", p.threats.rootVct);
    budget("threats.rootVctAgain", p.threats.rootVctAgain);
    budget("threats.rootThreat", p.threats.rootThreat);
    budget("threats.rootThreatVct", p.threats.rootThreatVct);
    budget("threats.safety", p.threats.safety);
    budget("threats.safetyVct", p.threats.safetyVct);
    budget("threats.safetyVctNoThreat", p.threats.safetyVctNoThreat);
    budget("threats.safetyVctThreat", p.threats.safetyVctThreat);
    budget("threats.verify", p.threats.verify);
    budget("threats.verifyNoThreat", p.threats.verifyNoThreat);
    budget("threats.quietThreat", p.threats.quietThreat);
    budget("threats.quietAnswer", p.threats.quietAnswer);
    visit("threats.nearRootThreat", p.threats.nearRootThreat);
    visit("threats.deeperThreat", p.threats.deeperThreat);
    visit("threats.horizon", p.threats.horizon);
    visit("threats.horizonPlainFours", p.threats.horizonPlainFours);
    visit("threats.horizonManyPlainFours", p.threats.horizonManyPlainFours);
    visit("threats.safetyVctFactor", p.threats.safetyVctFactor);
    visit("threats.safetyVctFloor", p.threats.safetyVctFloor);
    visit("threats.proofSearchFrom", p.threats.proofSearchFrom);
    visit("threats.deepeningPercent", p.threats.deepeningPercent);
    visit("threats.contestedThreeThrees", p.threats.contestedThreeThrees);
    visit("root.verifyMoves", p.root.verifyMoves);
    visit("root.quietWinMoves", p.root.quietWinMoves);
    visit("root.answersFirst", p.root.answersFirst);
    visit("root.lazyThreeChecks", p.root.lazyThreeChecks);
    visit("root.vctAgainFrom", p.root.vctAgainFrom);
    // One entry per ply, named by index: "search.widthByPly.0" up to WIDTH_PLIES - 1.
    for (int i = 0; i < WIDTH_PLIES; ++i)
        visit("search.widthByPly." + std::to_string(i), p.search.widthByPly[i]);
    visit("search.widthBeyond", p.search.widthBeyond);
    visit("search.nearRootPlies", p.search.nearRootPlies);
    visit("search.historyShift", p.search.historyShift);
    visit("search.historyCap", p.search.historyCap);
    visit("search.historyLimit", p.search.historyLimit);
    visit("search.counterMove", p.search.counterMove);
    visit("search.quietBelow", p.search.quietBelow);
    visit("search.reduceFromMove", p.search.reduceFromMove);
    visit("search.reduceFromDepth", p.search.reduceFromDepth);
    visit("search.deepReduceFromMove", p.search.deepReduceFromMove);
    visit("search.deepReduceFromDepth", p.search.deepReduceFromDepth);
    visit("search.rootReduceFromMove", p.search.rootReduceFromMove);
    visit("search.aspirationDelta", p.search.aspirationDelta);
    visit("search.aspirationFromDepth", p.search.aspirationFromDepth);
    visit("search.aspirationWiden", p.search.aspirationWiden);
    visit("search.threatTableShare", p.search.threatTableShare);
    visit("search.nullMoveFromDepth", p.search.nullMoveFromDepth);
    visit("search.nullMoveReduction", p.search.nullMoveReduction);
    visit("search.nullMoveDeepFrom", p.search.nullMoveDeepFrom);
    visit("search.futilityDepth", p.search.futilityDepth);
    visit("search.futilityMargin", p.search.futilityMargin);
    visit("search.lateMoveDepth", p.search.lateMoveDepth);
    visit("search.lateMoveBase", p.search.lateMoveBase);
    visit("search.lateMovePerDepth", p.search.lateMovePerDepth);
    // Own and opponent values alternate per shape: eval.own.0, eval.opponent.0, eval.own.1, and so
    // on.
    for (int s = 0; s < SHAPE_NB; ++s) {
        visit("eval.own." + std::to_string(s), p.eval.own[s]);
        visit("eval.opponent." + std::to_string(s), p.eval.opponent[s]);
    }
    for (int s = 0; s < SHAPE_NB; ++s) {
        visit("order.own." + std::to_string(s), p.order.own[s]);
        visit("order.opponent." + std::to_string(s), p.order.opponent[s]);
    }
    visit("learned.patterns", p.learned.patterns);
    visit("learned.tempo", p.learned.tempo);
    visit("learned.scalePercent", p.learned.scalePercent);
    visit("learned.orderPercent", p.learned.orderPercent);
}

// Blanks go from both ends, a carriage return only from the end, so files with Windows line
// endings read the same.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// value into field when it parses whole and fits the field's type.
template <class T>
bool assign(std::string_view text, T& field) {
    // from_chars rejects an empty text, a leading plus sign, a minus sign for an unsigned field
    // and a number outside the type's range; the field is left untouched on any failure.
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters such as "12x" fail here, since the whole text must be consumed.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    field = value;
    return true;
}

} // namespace

bool readProParams(std::string_view text, ProParams& params, std::string& error) {
    // A copy is filled, so a failed read leaves params unchanged; names absent from the text keep
    // their current values.
    ProParams read = params;
    int lineNumber = 0;
    while (!text.empty()) {
        // A last line with no newline gives npos: substr takes the rest and the whole remainder is
        // dropped.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        // A '#' anywhere starts a comment running to the line's end.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty())
            continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, space);
        // A name with no value gets an empty view, which assign rejects, so it is reported as a
        // bad value, not skipped.
        const std::string_view value = space == std::string_view::npos ? std::string_view{} : trim(line.substr(space));
        bool known = false, parsed = false;
        // The whole list is walked for each line; known stops a second assignment, and a name
        // repeated on a later line overrides the earlier one.
        forEachParam(read, [&](const std::string& fieldName, auto& field) {
            if (!known && fieldName == name) {
                known = true;
                parsed = assign(value, field);
            }
        });
        if (!known || !parsed) {
            error = "line " + std::to_string(lineNumber) + ": " + (known ? "bad value for " : "unknown name ") +
                    std::string(name);
            return false;
        }
    }
    params = read;
    return true;
}

bool readProParamsFile(const std::string& path, ProParams& params, std::string& error) {
    // Binary mode keeps carriage returns, which trim removes.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A file that cannot be opened leaves the stream failed; an empty but readable file passes and
    // reads as no changes.
    if (!file) {
        error = "cannot be read";
        return false;
    }
    return readProParams(text.str(), params, error);
}

std::string writeProParams(const ProParams& params) {
    std::string out;
    forEachParam(params, [&](const std::string& name, const auto& field) {
        // Each field is written as name, a space, its value and a newline, which readProParams
        // parses back to the same value.
        out += name + ' ' + std::to_string(field) + '\n';
    });
    return out;
}

// Example: timeoutTurn 5000, turnPercent 90, replyMarginMs 100 give turnCap 4400; with gameStones
// 200, stones 40, minMovesLeft 20, movesLeft is 80; timeLeft 100000 gives gameShare 1248; hardMs
// is 1248 and at softPercent 50 softMs is 624.
TurnBudget proTurnBudget(std::int32_t timeLeft, std::int32_t timeoutTurn, int stones, const TimeParams& time) {
    // 64-bit throughout: no limit a manager can send overflows.
    const std::int64_t turnCap = std::int64_t{timeoutTurn} * time.turnPercent / 100 - time.replyMarginMs;
    // At least one move is assumed left, so the division never meets zero; late in a long game
    // minMovesLeft keeps the share from growing too large.
    const int movesLeft = std::max({1, time.minMovesLeft, (time.gameStones - stones) / 2});
    // A negative timeLeft counts as zero; the share may then go negative, and hardMs is held at 1
    // below.
    const std::int64_t gameShare = (std::int64_t{std::max(timeLeft, 0)} - time.replyMarginMs) / movesLeft;
    TurnBudget budget;
    // The turn gets the smaller of the per-turn cap and the game-time share, never less than 1 ms.
    budget.hardMs = std::max<std::int64_t>(1, std::min(turnCap, gameShare));
    budget.softMs = std::max<std::int64_t>(1, budget.hardMs * time.softPercent / 100);
    return budget;
}

TurnBudget afterSpending(TurnBudget budget, std::int64_t spentMs) {
    // Negative spending is taken as none, so a budget never grows.
    spentMs = std::max<std::int64_t>(0, spentMs);
    // Both limits shrink by the same spent time and stop at 1: soft 624, hard 1248 after 700 ms
    // give soft 1 and hard 548.
    budget.softMs = std::max<std::int64_t>(1, budget.softMs - spentMs);
    budget.hardMs = std::max<std::int64_t>(1, budget.hardMs - spentMs);
    return budget;
}

} // namespace kelmo
