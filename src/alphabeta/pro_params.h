// ProParams: every tuning number of the pro brain in one struct: the turn's time rule and its shares, the
// threat searches' node budgets and the one speed model that turns time into nodes, the move ordering and
// widths, reductions, aspiration windows, history, the split of the table memory, and the evaluation's and
// ordering's values per shape. The defaults are the built-in brain; a tuner sets another set from outside
// (ProSearch::setParams, or a file read by readProParams) and plays the two against each other without a
// rebuild. Capacities (array sizes, ply limits) are not tuning numbers and stay beside the arrays they size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "alphabeta/pattern_values.h"
#include "board/shape_board.h"
#include "threat/threat_search.h"

namespace kelmo {

// The time rule, from the manager's limits to the searches of one turn.
//
// A turn's budget:
//   turn cap   = turnPercent of timeout_turn, less replyMarginMs;
//   game share = (time_left - replyMarginMs) / moves that may remain, where the brain expects
//                max(minMovesLeft, (gameStones - stones) / 2) more moves of its own: games between searching
//                brains are mostly decided before sixty stones, and many of a game's moves are forced and
//                answered at once, so a longer horizon leaves most of the clock unspent at the end; the floor
//                keeps a long game from ever spending more than a twelfth of what is left at once;
//   hard       = min(turn cap, game share), never below 1 ms: the deadline of every search of the turn;
//   soft       = softPercent of hard: no new iteration starts after it. One started before it and cut off
//                unfinished still counts where a root move already beat the last iteration's best.
// replyMarginMs covers what happens outside the search's clock: the search notices the hard limit only
// every POLL_INTERVAL nodes, the answer is written, and the line crosses a pipe (and a wine layer) both ways.
// On a busy machine that way out is the larger part: with two games on two cores, replies the brain timed
// at the hard limit now and then reached the manager 40 to 115 ms later than usual, so the margin keeps a
// 1 s turn's answers under 0.98 of it even then.
//
// Within the turn (shares of the hard limit): the root's VCT stops at rootVctPercent, and its second look
// (RootParams::vctAgainFrom) takes at most rootVctAgainPercent, never past the point where the running
// iteration would be abandoned (1/checkShare left, below); the safety checks of
// the root moves give way to the search after 1/safetyFoursShare (fours) and 1/safetyThreesShare (threes;
// a sixth instead of a third lost at 1 s a move, README); the quiet win is not tried after quietWinPercent;
// the running iteration is abandoned with 1/checkShare left, kept for checking the chosen move, and a
// further candidate is checked only before the last 1/furtherCheckShare.
struct TimeParams {
    std::int64_t turnPercent = 95;
    std::int64_t replyMarginMs = 90;
    int gameStones = 60;
    int minMovesLeft = 12;
    std::int64_t softPercent = 85;
    std::int64_t checkShare = 16;
    std::int64_t furtherCheckShare = 32;
    std::int64_t rootVctPercent = 40;
    std::int64_t rootVctAgainPercent = 50;
    std::int64_t quietWinPercent = 45;
    std::int64_t safetyFoursShare = 2;
    std::int64_t safetyThreesShare = 3;
};

// A turn's budget from the manager's limits and the stones on the board, by the time rule above: hardMs is
// the deadline of every search of the turn, softMs the moment after which no new iteration starts.
struct TurnBudget {
    std::int64_t softMs = 1;
    std::int64_t hardMs = 1;
};

TurnBudget proTurnBudget(std::int32_t timeLeft, std::int32_t timeoutTurn, int stones,
                         const TimeParams& time = TimeParams{});

// The same budget for a turn of which spentMs have already gone (tables sized, position set up): both
// limits move closer by that much, never below 1 ms.
TurnBudget afterSpending(TurnBudget budget, std::int64_t spentMs);

// A threat search's node budget: a fixed number for a search without a clock, so that a search capped by
// nodes or depth is deterministic, and, on the clock, nodes per millisecond of the hard limit at the speed
// model's assumed speed (perMs / assumedNodesPerMs is the share of the turn it may take).
struct Budget {
    std::uint64_t fixed;
    std::uint64_t perMs;
};

// The one speed model: the threat searches have no clock of their own, so time is turned into nodes at an
// assumed speed, well below what the threat search does on a desktop core and safe because every search
// also stops at the turn's deadline. The root's VCT, the costliest look, measures the speed the root's VCF
// showed instead once that took sampleMs, and fits its share of the turn to it. No budget on the clock is
// below minNodes.
struct SpeedModel {
    std::uint64_t assumedNodesPerMs = 1000;
    std::int64_t sampleMs = 10;
    std::uint64_t minNodes = 500;
};

struct ThreatBudgets {
    Budget rootVcf{200000, 30};      // the side to move's own win, before anything else
    // The same with threes. At a turn of a second, 300 a millisecond proves lines of threes 23 to 39 plies
    // long that a third of it misses, and played 53.4 % of 206 games against 100 (README).
    Budget rootVct{40000, 300};
    Budget rootVctAgain{40000, 250}; // the same again, once the deepening sees the opponent lose (vctAgainFrom)
    Budget rootThreat{40000, 15};    // the opponent's VCF if the side to move passed: the forced defences
    Budget rootThreatVct{20000, 60}; // its VCT if the side to move passed: more moves for the root
    Budget safety{20000, 3};         // the opponent's VCF after each root move
    Budget safetyVct{10000, 24};     // its VCT after each root move that passed the VCF check (at most)
    // The same where it showed no threat behind a pass (rootThreatVct). Under freestyle a stone never helps
    // its opponent, so a win the opponent has after a move it also has after a pass: these checks can only
    // find a line the look behind the pass ran out of budget for, in the smaller tree the move leaves.
    // Under the other rules a stone can spoil its owner's own five, and safetyVct holds.
    Budget safetyVctNoThreat{10000, 2};
    // Where it did show one, the check's budget grows with what finding it took (safetyVctFactor below), up to
    // this: a long line behind the pass is as long to find again after each move that leaves it standing.
    Budget safetyVctThreat{10000, 24};
    Budget verify{30000, 60};        // its VCT after the chosen move, once the search is over
    Budget verifyNoThreat{30000, 60};  // the same where it showed no threat behind a pass (see safetyVctNoThreat)
    Budget quietThreat{20000, 40};   // after an answer to a threat, the side to move's VCT if the opponent passed
    Budget quietAnswer{10000, 20};   // the same win again after each answer to that threat
    std::uint64_t nearRootThreat = 2000; // the opponent's VCF behind the root's replies (inside the search)
    std::uint64_t deeperThreat = 300;    // the same at the next two plies, where a cheap look is enough
    // The side to move's VCF at the horizon: short, as it runs at every leaf with a four-three or better to
    // make; at 1 s a move 50 nodes beat 150 (400 did not), and 20 beat 50 (README).
    std::uint64_t horizon = 20;
    // The same where every four the side to move can make is a plain one (no four-three, double four or
    // open four among them). 0: no VCF there, the leaf is evaluated. To depth 9 on the bench positions such
    // leaves won 8 % of their VCFs (nearly every one with a four-three did) and took 38 % of all nodes; at
    // 1 s a move 0 beat 20, a ply deeper (README). Leaves with three or more such fours take the budget below.
    std::uint64_t horizonPlainFours = 0;
    // The same where the side to move has at least three plain fours to make: to depth 9 such leaves won
    // 17 % of their 20-node VCFs (those with two won 3 %), but at 1 s a move a budget of 10 for them alone
    // lost to none, 47.7 % of 149 games (README).
    std::uint64_t horizonManyPlainFours = 0;
    // The VCT check after each root move, when the opponent has a threat behind a pass: a move that leaves it
    // standing loses in about as many nodes as it took to find, so this many times those, never below floor.
    std::uint64_t safetyVctFactor = 8;
    std::uint64_t safetyVctFloor = 2000;
    // Every VCT of at least this many nodes brings in the proof-number search (long lines of threats). Below
    // the threat search's own threshold (50000), so that the checks of the root's moves at a turn of about a
    // second (safetyVct: some 20000 nodes) see the long lines that lose games after a block, not only what the
    // deepening reaches: at 1 s a move 15000 scored 58.7 % of 206 games against 50000 (README). At longer
    // turns the checks' full budgets are above either threshold.
    std::uint64_t proofSearchFrom = 15000;
    // The deepening's share of such a VCT's budget in percent (ThreatSearch::setDeepeningPercent). A quarter
    // proved more of the labelled wins at the root's 1 s budget but played even with half at 1 s a move (README).
    std::uint64_t deepeningPercent = DEFAULT_DEEPENING_PERCENT;
    // 1: every VCT counts a three-three square as a threat while the defender can make a four, and searches
    // the defender's fours against it (ThreatSearch::setContestedThreeThrees); 0: only once it has none.
    int contestedThreeThrees = 0;
};

// The root's extra looks.
struct RootParams {
    int verifyMoves = 4;    // root moves tried, in the search's order, when the chosen one loses to threes
    int quietWinMoves = 3;  // root moves tried for a win behind a quiet answer to a threat
    // 1: against a threat behind a pass, the squares that answer it are checked first, and a move the clock
    // left unchecked counts as lost unless it is one of them (0: every unchecked move counts as safe);
    // 2: every move that does not answer it counts as lost without a check; 3: the same, except a move that
    // makes a three of the side to move's own.
    int answersFirst = 0;
    // 1: the root's check for the opponent's VCT after each move waits until the move would become the
    // search's best, and runs then, once a turn (a move it finds lost scores as a lost position); the check
    // for its VCF still runs after every move first. 0: every move is checked before the search. At 1 s a move
    // 1 scored 52.9 % of 456 games against 0 over three matches, short of a clear gain (README).
    int lazyThreeChecks = 0;
    // The root's VCT is looked for again, once a turn, with the budget rootVctAgain, when an iteration of the
    // deepening scores at least this much without a mate (0: never). From 20000 up (the evaluation's ceiling)
    // the opponent lost to every defence the search tried, though not to all of them: a proven line is then
    // worth the time, as a proven win is never given back, and the deepening itself seldom proves a long line
    // of threes. From 400 up it looked in many more positions and lost at 1 s a move (README).
    int vctAgainFrom = 20000;
};

constexpr int WIDTH_PLIES = 7;

// Move ordering, selectivity and the deepening.
struct SearchParams {
    // Moves looked at per node away from the threats, by distance from the root: wide near it, where a missed
    // square costs most, narrow deep down, where the count multiplies; widthBeyond past the table.
    int widthByPly[WIDTH_PLIES] = {30, 16, 13, 11, 10, 9, 8};
    int widthBeyond = 7;
    // Plies up to which a node asks whether the opponent has continuous fours behind a pass: past them the
    // checks cost more than the moves they narrow save; at 1 s a move 2 played even with 3 (README).
    int nearRootPlies = 3;
    // History: a cutoff adds depth * depth; the ordering bonus is the counter shifted right by historyShift,
    // at most historyCap; every counter halves once one passes historyLimit.
    int historyShift = 6;
    int historyCap = 64;
    int historyLimit = 1 << 20;
    // 1: the quiet move that last refuted the opponent's previous move (a counter move) is tried right after
    // the killers; 0: not kept. At 1 s a move 1 scored 71 of 150 games against 0 (47.3 %, README).
    int counterMove = 0;
    // A move is quiet (reduced, and pruned where pruning is on) when neither side's shape on its square
    // reaches quietBelow (a Shape: 5 an open three, 3 a closed three). At 1 s a move 3 lost to 5 and 6
    // played even with it (README).
    int quietBelow = SHAPE_THREE;
    // Late-move reductions of quiet moves: one ply from move reduceFromMove at depth reduceFromDepth, two from
    // move deepReduceFromMove at depth deepReduceFromDepth. Sooner (from move 2, two plies from move 5 at depth
    // 4) did not beat these at 1 s a move (README).
    int reduceFromMove = 3;
    int reduceFromDepth = 3;
    int deepReduceFromMove = 8;
    int deepReduceFromDepth = 5;
    // The same at the root, from root move rootReduceFromMove on (0: never), one ply, at reduceFromDepth and
    // deeper: a quiet root move far down the order seldom becomes the best, and a reduced look that beats the
    // best so far is searched again in full. Never where the root's moves answer a threat. At 1 s a move 3
    // scored 51.9 % of 206 games against 0, and 3 with lazyThreeChecks 1 the same (README): not kept.
    int rootReduceFromMove = 0;
    // Aspiration windows from aspirationFromDepth on, aspirationDelta wide, the miss side widened by
    // aspirationWiden times the delta each time.
    int aspirationDelta = 60;
    int aspirationFromDepth = 3;
    int aspirationWiden = 4;
    // Null move: off the principal variation, from depth nullMoveFromDepth on (0: never), where the static
    // evaluation already reaches beta and the opponent has no win in two to answer, the side to move passes
    // and the opponent searches nullMoveReduction plies shallower (one more from nullMoveDeepFrom); a pass
    // that still fails high cuts the node. A stone never hurts its owner in gomoku, so a position that holds
    // after a pass holds after the best move: the risk is only the shallower look.
    int nullMoveFromDepth = 0;
    int nullMoveReduction = 2;
    int nullMoveDeepFrom = 8;
    // Futility: at depth futilityDepth and below (0: never), a quiet move (as for the reductions) is not
    // searched where the static evaluation plus futilityMargin per ply of depth cannot reach alpha.
    int futilityDepth = 0;
    int futilityMargin = 80;
    // Move-count pruning: at depth lateMoveDepth and below (0: never), quiet moves past the first
    // lateMoveBase + lateMovePerDepth * depth are not searched.
    int lateMoveDepth = 0;
    int lateMoveBase = 3;
    int lateMovePerDepth = 2;
    // The threat searches' tables get 1/threatTableShare of the table memory, the transposition table the rest.
    int threatTableShare = 4;
};

// Per shape of an empty square, by whose square it is. In the evaluation the side to move plays first, so a
// shape of its own is a threat it can carry out now, while the same shape of the opponent's is one it can
// still answer: its values are higher, the more so the nearer the shape is to a win. Five squares never
// reach the evaluation (the search plays or blocks them first). In the ordering a square's own attack ranks
// a little above the same shape taken from the opponent: with both equal, the move that threatens keeps the
// initiative.
struct EvalWeights {
    int own[SHAPE_NB];
    int opponent[SHAPE_NB];
};

//                                         NONE TWO OTWO C3  TT  THREE 3-3 FOUR 4-3  4-4  OPEN4 FIVE
constexpr EvalWeights EVAL_WEIGHTS = {{    0,   2,  4,   6,  14,  24,  160, 30,  600, 1500, 1500, 0},
                                      {    0,   2,  3,   5,  10,  16,  90,  20,  260, 500,  400,  0}};
constexpr EvalWeights ORDER_VALUES = {{    0,   4,  12,  16, 40,  80,  400, 240, 2000, 3000, 3000, 100000},
                                      {    0,   3,  9,   12, 30,  60,  300, 100, 1500, 2000, 2000, 50000}};

// The learned part of the evaluation (pattern_values.h): values per pattern of an empty square, summed by the
// board as it changes, and the side to move's extra for its turn, fitted to games at a tournament's time.
// Played under freestyle only, the rule the games were played under; patterns 0 plays the shapes alone.
// scalePercent plays the values at that share of their fitted size: the fit weighs quiet positions against
// game results, while the search compares them with the shapes' counts, and the two need not agree on scale.
// At 1 s a move 80 % beat the full values and 60 % did no better than 80 % (README).
// orderPercent adds the learned move-ordering values (order_values.h, fitted to the moves those games played)
// at that share to the ordering's values, under the same rule; 0 orders by the shapes alone. At 1 s a move
// 100 % beat 0, while 200 % lost to 100 % and 50 % played even with it (README).
struct LearnedParams {
    int patterns = 1;
    int tempo = LEARNED_TEMPO;
    int scalePercent = 80;
    int orderPercent = 100;
};

struct ProParams {
    TimeParams time;
    SpeedModel speed;
    ThreatBudgets threats;
    RootParams root;
    SearchParams search;
    EvalWeights eval = EVAL_WEIGHTS;
    EvalWeights order = ORDER_VALUES;
    LearnedParams learned;
};

// The parameter file: one `name value` pair a line (names as writeProParams gives them, e.g.
// `search.aspirationDelta 60`, `eval.own.4 14`), `#` starting a comment; a name left out keeps its value in
// params. On a malformed line or an unknown name, false with error saying which line.
bool readProParams(std::string_view text, ProParams& params, std::string& error);
// The same from a file; error also says when the file cannot be read.
bool readProParamsFile(const std::string& path, ProParams& params, std::string& error);
// Every parameter, one line each, in the file's form.
std::string writeProParams(const ProParams& params);

} // namespace kelmo
