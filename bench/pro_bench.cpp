// kelmo-pro-bench: the pro search over fixed positions at a fixed depth, never under the clock, so its
// signature line (total nodes and a hash of the chosen moves, scores and nodes) is the same on every run
// and machine; a change of the signature is a change of the pro search. Then the same searches again, timed,
// for nodes per second.
//
// With --positions FILE it instead searches every labelled position of FILE (the positions folder's format,
// "win|defend|quiet x,y ... | best X,Y | ... [| lose X,Y]") for --ms milliseconds each and reports the wins
// proven and played, the defences that hold against the threat search, and any claimed win in a quiet
// position; every claimed line is replayed on a referee board. It ends with where the turns went: each
// stage's share of the time of the searches that reached the root moves, apart for the positions where the
// moves are only answers to a threat, where the opponent showed a threat if the side to move passed (the
// checks after each root move then take more) and where it showed none.
//
//   kelmo-pro-bench [--signature] [--depth D] [--params FILE]
//   kelmo-pro-bench --positions FILE [--ms MS] [--memory BYTES] [--verbose]
//
// With --selfplay FILE it plays every opening of FILE (lines of dx,dy pairs around the centre, black first)
// twice, colours swapped, between the built-in parameters and a challenger: the parameter file of --params
// (pro_params.h's `name value` lines), with the 20 evaluation values of --weights on top (own, then
// opponent's, SHAPE_TWO to SHAPE_OPEN_FOUR), each move searched to --nodes nodes: a tuning match that the
// clock cannot disturb, so it gives the same games on any machine and under any load.
//
//   kelmo-pro-bench --selfplay FILE [--params FILE] [--weights "V1 ... V20"] [--nodes N] [--games G]
//
// With --fit FILE... it reads kelmo-match game records (--record) and fits the evaluation values to the
// games' results: a logistic regression of "the side to move went on to win" on the counts the evaluation
// weighs, over every position of a game decided by a five where neither side has a five to make and the
// side to move has no win in two. It prints the held-out loss of the fit and of the built-in values (every
// fifth game held out), then the values fitted on every game, scaled so that the side to move's open three
// keeps its built-in value, as a --weights line. Shapes no sample shows keep their built-in values.
//
//   kelmo-pro-bench --fit FILE...
//
// --fit-patterns fits the learned evaluation's values per pattern the same way and writes them as a header
// (--out FILE); --fit-order fits the learned move ordering (a value per pattern of a square, on top of the
// built-in ordering value) to the moves the games played, by a softmax over the squares in play, prints how
// often each ordering puts the played move first and among the first seven on the held-out games, and writes
// its header. --l2 X sets either fit's penalty.
//
//   kelmo-pro-bench [--l2 X] [--out FILE] --fit-patterns FILE...
//   kelmo-pro-bench [--l2 X] [--out FILE] --fit-order FILE...
//
// With --make-openings COUNT it writes COUNT openings for an N x N board (--size N, default 15) in the
// openings files' notation: 3 to 6 stones drawn at random (--seed S) within three lines of the centre, black
// first, kept when no two are the same under the board's symmetries and the pro search to --depth D
// (default 8) from the side to move's view proves no win either way and scores within --margin M
// (default 40) of even, under the rule an `INFO rule` value R names (--rule R, default 0: freestyle).
// Repeatable: the same seed gives the same file on every machine.
//
//   kelmo-pro-bench --make-openings COUNT [--size N] [--seed S] [--depth D] [--margin M] [--rule R]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "alphabeta/evaluation.h"
#include "alphabeta/pro_params.h"
#include "alphabeta/pro_search.h"
#include "board/shape_board.h"
#include "eval_fit.h"
#include "game_records.h"
#include "labelled_positions.h"
#include "openings.h"
#include "threat_judge.h"
#include "threat/threat_search.h"

using namespace kelmo;

namespace {

constexpr int SIGNATURE_DEPTH = 7;
constexpr std::size_t BENCH_TABLE_BYTES = std::size_t{32} << 20;
constexpr judging::Budgets JUDGE_BUDGETS = {200000, 200000};  // --positions: the opponent's win after the reply

// Positions from real games (stones in the order played, the first player's first), quiet and defending
// ones, where the search has to choose on its evaluation rather than on a proof.
const char* const POSITIONS[] = {
    "9,13 7,8 13,7 11,9 12,8 11,8 11,7 12,7 13,9",
    "11,13 13,9 11,9 12,9 11,7 11,8 10,7",
    "7,10 13,9 12,10 13,8 14,10 15,10",
    "9,7 11,12 12,11 8,7 7,12 7,8 9,6 9,8 8,8 7,9",
    "10,13 9,11 10,7 11,11 8,11 10,10",
    "12,11 11,11 10,7 13,10 7,10 12,10 11,10 13,9",
    "11,13 10,13 11,8 11,14 12,8 12,15",
    "13,9 11,7 10,10 9,12 7,13 9,11 9,10 8,10 10,12 10,11 11,11 12,10 8,13",
    "11,13 13,9 11,9 12,9 11,7 11,8 10,7 12,7 10,8",
    "9,7 11,12 12,11 8,7 7,12 7,8 9,6 9,8 8,8 7,9 7,6 8,9 8,6 6,6 10,8 7,5 10,6 11,6 10,7 10,9",
    "12,13 8,12 7,12 7,13 8,13 9,11 10,10 6,11",
    "7,13 12,12 13,12 12,13 12,11 14,13 13,13 13,14",
    "13,8 9,7 7,7 9,9 8,6 10,6 9,5 10,4 8,8 8,9 6,8 5,9 9,8 7,8",
};

std::vector<int> parseMoves(const char* text) {
    std::vector<int> moves;
    if (!referee::parseMoveList(text, moves)) {
        // A typo in the positions above must not shrink the signature quietly.
        std::fprintf(stderr, "kelmo-pro-bench: not a list of moves: %s\n", text);
        std::abort();
    }
    return moves;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0x100000001b3ULL;
}

bool paramsFrom(const char* paramsFile, ProParams& params);

int runFixed(int depth, bool signatureOnly, const char* paramsFile) {
    ProParams params;
    if (!paramsFrom(paramsFile, params))
        return 2;
    std::uint64_t totalNodes = 0;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    ProLimits limits;
    limits.maxDepth = depth;
    int index = 0;
    for (const char* text : POSITIONS) {
        ProSearch search(BENCH_TABLE_BYTES);
        if (paramsFile)
            search.setParams(params);
        const std::vector<Stone> stones = judging::stonesForMover(parseMoves(text));
        const ProResult r = search.search(stones, 1, limits, nullptr);
        totalNodes += r.last.nodes;
        // The move as row * 20 + column, as squares were numbered when the
        // recorded signature was made.
        const int recorded = r.square < 0 ? r.square : proRowOf(r.square) * 20 + proColumnOf(r.square);
        hash = mix(hash, static_cast<std::uint64_t>(recorded));
        hash = mix(hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(r.last.score)));
        hash = mix(hash, r.last.nodes);
        std::printf("position %2d: move %2d,%-2d depth %2d score %6d nodes %9" PRIu64 "%s\n", ++index,
                    proColumnOf(r.square), proRowOf(r.square), r.last.depth, r.last.score, r.last.nodes,
                    r.provenWin ? " (proven win)" : "");
    }
    std::printf("signature: nodes=%" PRIu64 " hash=%016" PRIx64 "\n", totalNodes, hash);
    if (signatureOnly)
        return 0;

    // The same searches timed, each in a fresh search object, as the signature ran them.
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = 0;
    for (const char* text : POSITIONS) {
        ProSearch search(BENCH_TABLE_BYTES);
        if (paramsFile)
            search.setParams(params);
        const std::vector<Stone> stones = judging::stonesForMover(parseMoves(text));
        nodes += search.search(stones, 1, limits, nullptr).last.nodes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("timed: %" PRIu64 " nodes in %.3f s, %.0f nodes/s (wall, including table allocation)\n", nodes,
                seconds, seconds > 0 ? nodes / seconds : 0.0);
    return 0;
}

// The built-in parameters with a `--params` file's values on top, when one is given; false, with the line
// written to standard error, when the file cannot be read.
bool paramsFrom(const char* paramsFile, ProParams& params) {
    std::string error;
    if (paramsFile && !readProParamsFile(paramsFile, params, error)) {
        std::fprintf(stderr, "%s: %s\n", paramsFile, error.c_str());
        return false;
    }
    return true;
}

// The positions a time split keeps apart: the root moves only answer a threat on the board; the opponent
// showed no threat if the side to move passed; it showed one.
constexpr const char* SPLIT_KINDS[] = {"forced", "no threat behind a pass", "a threat behind a pass"};

// The milliseconds each stage of the searches took, summed, for their shares of the turns.
struct TimeSplit {
    int searches = 0;
    std::int64_t probe = 0, rootMoves = 0, checks = 0, deepening = 0, verify = 0, total = 0;
    int rootMovesBefore = 0, rootMovesKept = 0;

    void add(const ProStageTimes& t, std::int64_t totalMs) {
        ++searches;
        probe += t.probeMs;
        rootMoves += t.rootMovesMs;
        checks += t.checksMs;
        deepening += t.deepeningMs;
        verify += t.verifyMs;
        total += totalMs;
        rootMovesBefore += t.rootMoves;
        rootMovesKept += t.rootMovesKept;
    }

    void print(const char* what) const {
        if (searches == 0 || total <= 0)
            return;
        const auto share = [this](std::int64_t ms) { return 100.0 * static_cast<double>(ms) / total; };
        const std::int64_t other = total - probe - rootMoves - checks - deepening - verify;
        std::printf("turn spent, %s (%d searches, %" PRId64 " ms each): probe %.0f%%, root moves %.0f%%, checks "
                    "%.0f%%, deepening %.0f%%, final check %.0f%%, other %.0f%%; root moves %.1f, kept %.1f\n",
                    what, searches, total / searches, share(probe), share(rootMoves), share(checks),
                    share(deepening), share(verify), share(other), static_cast<double>(rootMovesBefore) / searches,
                    static_cast<double>(rootMovesKept) / searches);
    }
};

int runLabelled(const char* file, std::int64_t ms, std::size_t memory, bool verbose, const char* paramsFile) {
    std::vector<labelled::Row> positions;
    std::string error;
    if (!labelled::readFile(file, positions, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    ProParams params;
    if (!paramsFrom(paramsFile, params))
        return 2;
    ProSearch search(memory);
    search.setParams(params);
    std::vector<int> depths;  // of the searches that ended without a mate: how deep the clock let them go
    ThreatSearch judge(judging::TABLE_BYTES);
    ShapeBoard board;
    int searchMates = 0;
    int wins = 0, winsKept = 0, defends = 0, held = 0, playedLose = 0, quiets = 0, quietClaims = 0, badLines = 0;
    std::uint64_t nodes = 0;
    double seconds = 0;
    TimeSplit split[std::size(SPLIT_KINDS)];
    for (const labelled::Row& p : positions) {
        search.clear();
        ProLimits limits;
        limits.softMs = ms / 2;
        limits.hardMs = ms;
        const auto start = std::chrono::steady_clock::now();
        const ProResult r = search.search(judging::stonesForMover(p.moves), 1, limits, nullptr);
        const auto end = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(end - start).count();
        nodes += r.last.nodes;
        const ProStageTimes& stages = r.stages;
        if (stages.rootMoves > 0) {
            const int kind = stages.forced ? 0 : stages.threatBehindPass ? 2 : 1;
            split[kind].add(stages, std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
            if (verbose)
                std::printf("turn: probe %" PRId64 " root moves %" PRId64 " checks %" PRId64 " deepening %" PRId64
                            " final check %" PRId64 " ms, root moves %d kept %d, %s, depth %d\n",
                            stages.probeMs, stages.rootMovesMs, stages.checksMs, stages.deepeningMs, stages.verifyMs,
                            stages.rootMoves, stages.rootMovesKept, SPLIT_KINDS[kind], r.last.depth);
        }
        const bool claimed = r.provenWin || r.last.mateIn > 0;
        if (!claimed)
            depths.push_back(r.last.depth);
        if (r.provenWin && !labelled::lineReplays(p.moves, r.winLine.moves, r.winLine.length))
            ++badLines;
        if (!r.provenWin && r.last.mateIn > 0) {
            // A mate of the search's own: its principal variation must replay to the five.
            ++searchMates;
            if (!labelled::lineReplays(p.moves, r.last.pv, r.last.pvLength)) {
                ++badLines;
                if (verbose) {
                    std::printf("mate in %d with a line that does not replay:", r.last.mateIn);
                    for (int i = 0; i < r.last.pvLength; ++i)
                        std::printf(" %d,%d", proColumnOf(r.last.pv[i]), proRowOf(r.last.pv[i]));
                    std::printf("\n");
                }
            }
        }
        // After the reply, does the opponent have a forced five by fours (or threes, within a budget)?
        std::vector<int> after = p.moves;
        after.push_back(r.square);
        judging::setUpByColour(board, after);
        judge.clear();
        const bool opponentWins = judging::forcedWin(judge, board, JUDGE_BUDGETS);
        const char* verdict = "";
        if (p.kind == labelled::WIN) {
            ++wins;
            if (claimed && !opponentWins) {
                ++winsKept;
            } else {
                verdict = "win not kept";
            }
        } else if (p.kind == labelled::DEFEND) {
            ++defends;
            if (r.square == p.lose)
                ++playedLose;
            if (r.square != p.lose && !opponentWins) {
                ++held;
            } else {
                verdict = "defence failed";
            }
        } else {
            ++quiets;
            if (r.provenWin) {
                ++quietClaims;
                verdict = "claimed win in a quiet position";
            }
        }
        if (verbose && *verdict)
            std::printf("%s: %d,%d (depth %d score %d mate %d)\n", verdict, proColumnOf(r.square), proRowOf(r.square),
                        r.last.depth, r.last.score, r.last.mateIn);
    }
    std::printf("win positions     %4d  won (claimed, no opponent threat after) %4d  %5.1f%%\n", wins, winsKept,
                wins ? 100.0 * winsKept / wins : 0.0);
    std::printf("defend positions  %4d  held (not lose, no threat found)        %4d  %5.1f%%  played lose %d\n",
                defends, held, defends ? 100.0 * held / defends : 0.0, playedLose);
    std::printf("quiet positions   %4d  claimed wins %d\n", quiets, quietClaims);
    std::printf("mates found by the search itself: %d; claimed lines that do not replay: %d\n", searchMates,
                badLines);
    std::printf("nodes %" PRIu64 " in %.1f s, %.0f nodes/s\n", nodes, seconds, seconds > 0 ? nodes / seconds : 0.0);
    if (!depths.empty()) {
        std::sort(depths.begin(), depths.end());
        std::printf("depth of the %zu searches without a mate: median %d, lowest %d, highest %d\n", depths.size(),
                    depths[depths.size() / 2], depths.front(), depths.back());
    }
    for (std::size_t kind = 0; kind < std::size(SPLIT_KINDS); ++kind)
        split[kind].print(SPLIT_KINDS[kind]);
    return 0;
}

// One game from an opening, the challenger against the opponent's parameters (the built-in ones unless
// given); returns 1 when the challenger wins, 0 when it loses, -1 for a draw. The stones played, the
// opening's first, go to record when one is given.
int playGame(const std::vector<int>& opening, bool challengerFirst, const ProParams& challenger,
             std::uint64_t nodes, std::size_t memory, std::vector<int>* record = nullptr,
             const ProParams& opponent = ProParams{}) {
    ProSearch searches[2] = {ProSearch(memory), ProSearch(memory)};  // [0] moves first
    searches[challengerFirst ? 0 : 1].setParams(challenger);
    searches[challengerFirst ? 1 : 0].setParams(opponent);
    std::vector<int> moves = opening;
    std::vector<int> cells(PRO_SQUARE_NB, -1);
    for (std::size_t i = 0; i < moves.size(); ++i)
        cells[moves[i]] = static_cast<int>(i % 2);
    ProLimits limits;
    limits.nodeCap = nodes;
    int result = -1;
    // The games are played on 20 x 20, a corner of the grid: a full board is a draw.
    while (moves.size() < static_cast<std::size_t>(PRO_DEFAULT_SIZE * PRO_DEFAULT_SIZE)) {
        const int mover = static_cast<int>(moves.size() % 2);
        const ProResult r = searches[mover].search(judging::stonesForMover(moves), 1, limits, nullptr);
        if (r.square < 0 || cells[r.square] != -1) {
            result = (mover == 0) == challengerFirst ? 0 : 1;  // an illegal move loses
            break;
        }
        cells[r.square] = mover;
        moves.push_back(r.square);
        if (referee::completesFive(cells, r.square)) {
            result = (mover == 0) == challengerFirst ? 1 : 0;
            break;
        }
    }
    if (record)
        *record = std::move(moves);
    return result;
}

int runSelfPlay(const char* file, const char* weightsText, const char* paramsFile, std::uint64_t nodes, int games,
                std::size_t memory) {
    ProParams challenger;
    if (!paramsFrom(paramsFile, challenger))
        return 2;
    if (weightsText) {
        std::istringstream in(weightsText);
        for (int i = SHAPE_TWO; i < SHAPE_FIVE; ++i)
            in >> challenger.eval.own[i];
        for (int i = SHAPE_TWO; i < SHAPE_FIVE; ++i)
            in >> challenger.eval.opponent[i];
        if (!in) {
            std::fprintf(stderr, "--weights needs 20 numbers\n");
            return 2;
        }
    }
    if (!paramsFile && !weightsText) {
        std::fprintf(stderr, "--selfplay needs a challenger: --params FILE, --weights \"...\" or both\n");
        return 2;
    }
    std::vector<std::vector<int>> openings;
    std::string error;
    if (!openings::readFile(file, openings, error)) {
        std::fprintf(stderr, "kelmo-pro-bench: %s\n", error.c_str());
        return 2;
    }
    double points = 0;
    int played = 0, wins = 0, losses = 0;
    for (std::size_t o = 0; o < openings.size() && played < games; ++o)
        for (int colour = 0; colour < 2 && played < games; ++colour) {
            const int result = playGame(openings[o], colour == 0, challenger, nodes, memory);
            ++played;
            points += result == 1 ? 1.0 : result == 0 ? 0.0 : 0.5;
            wins += result == 1;
            losses += result == 0;
            std::printf("game %3d opening %3zu challenger %s: %s\n", played, o + 1, colour == 0 ? "first " : "second",
                        result == 1 ? "won" : result == 0 ? "lost" : "draw");
            std::fflush(stdout);
        }
    const double score = played ? points / played : 0;
    const double margin = played ? 1.96 * std::sqrt(score * (1 - score) / played) : 0;
    std::printf("challenger: %d games, %d won, %d lost, score %.3f +- %.3f (95%%)\n", played, wins, losses, score,
                margin);
    return 0;
}

constexpr int SHAPES_WEIGHED = SHAPE_FIVE - SHAPE_TWO;  // SHAPE_TWO to SHAPE_OPEN_FOUR, per player

// Calls visit(me, won) at every quiet position of one recorded game, board set to it: neither side has a five
// to make and the side to move, me, has no four-three or better (a win in two is no question of values).
template <class Visit>
void forEachQuietPosition(const std::vector<int>& moves, int winner, ShapeBoard& board, Visit&& visit) {
    constexpr std::size_t FIRST_SAMPLED = 6;  // the openings' stones are set, not chosen
    board.clear();
    for (std::size_t k = 0; k < moves.size(); ++k) {
        const int me = board.sideToMove();
        const int other = 1 - me;
        const bool quiet = board.count(me, SHAPE_FIVE) == 0 && board.count(other, SHAPE_FIVE) == 0 &&
                           board.countAtLeast(me, SHAPE_FOUR_THREE) == 0;
        if (k >= FIRST_SAMPLED && quiet)
            visit(me, me == winner);
        board.play(moves[k]);
    }
}

// The quiet positions of one recorded game as samples: the side to move's counts, then the opponent's
// negated, as the evaluation weighs them.
void gameSamples(const std::vector<int>& moves, int winner, ShapeBoard& board, std::vector<fit::Sample>& out) {
    forEachQuietPosition(moves, winner, board, [&](int me, bool won) {
        fit::Sample sample{std::vector<float>(2 * SHAPES_WEIGHED), won ? 1.0f : 0.0f};
        for (int sh = SHAPE_TWO; sh < SHAPE_FIVE; ++sh) {
            sample.features[sh - SHAPE_TWO] = static_cast<float>(board.count(me, static_cast<Shape>(sh)));
            sample.features[SHAPES_WEIGHED + sh - SHAPE_TWO] =
                -static_cast<float>(board.count(1 - me, static_cast<Shape>(sh)));
        }
        out.push_back(std::move(sample));
    });
}

// The learned evaluation's samples: feature 0 the shape evaluation in hundreds, then per pattern the side to
// move's squares of it (1 + pattern) and the opponent's (1 + PATTERN_NB + pattern); pattern 0 is left out.
constexpr std::size_t PATTERN_FEATURES = 1 + 2 * PATTERN_NB;
void patternSamples(const std::vector<int>& moves, int winner, ShapeBoard& board,
                    std::vector<fit::SparseSample>& out) {
    forEachQuietPosition(moves, winner, board, [&](int me, bool won) {
        int counts[PATTERN_FEATURES] = {};
        for (int s = 0; s < PRO_SQUARE_NB; ++s)
            if (board.isEmpty(s))
                for (int p = 0; p < PLAYER_NB; ++p)
                    if (const int pattern = patternOfKey(board.classKey(s, p)))
                        ++counts[1 + (p == me ? 0 : PATTERN_NB) + pattern];
        fit::SparseSample sample{{}, won ? 1.0f : 0.0f};
        sample.features.emplace_back(0, static_cast<float>(evaluate(board) / 100.0));
        for (std::size_t i = 1; i < PATTERN_FEATURES; ++i)
            if (counts[i])
                sample.features.emplace_back(static_cast<std::uint32_t>(i), static_cast<float>(counts[i]));
        out.push_back(std::move(sample));
    });
}

// The games of the record files that a five decided, with their winners; false when a file cannot be read.
bool readDecidedGames(const std::vector<const char*>& files, std::vector<std::pair<std::vector<int>, int>>& games,
                      int& skipped) {
    skipped = 0;
    for (const char* file : files) {
        std::vector<std::vector<int>> records;
        int refused = 0;
        std::string error;
        if (!records::readFile(file, records, refused, error)) {
            std::fprintf(stderr, "kelmo-pro-bench: %s\n", error.c_str());
            return false;
        }
        skipped += refused;
        for (std::vector<int>& moves : records) {
            const int winner = fit::winnerByFive(moves);
            if (winner < 0)
                ++skipped;
            else
                games.emplace_back(std::move(moves), winner);
        }
    }
    return true;
}

// The built-in values as a model: the best of a range of scales by loss on the samples.
fit::Model builtInModel(const std::vector<fit::Sample>& samples) {
    fit::Model best;
    double bestLoss = INFINITY;
    for (double scale = 1e-4; scale < 0.1; scale *= 1.05) {
        fit::Model m;
        for (int sh = SHAPE_TWO; sh < SHAPE_FIVE; ++sh)
            m.weights.push_back(scale * EVAL_WEIGHTS.own[sh]);
        for (int sh = SHAPE_TWO; sh < SHAPE_FIVE; ++sh)
            m.weights.push_back(scale * EVAL_WEIGHTS.opponent[sh]);
        const double loss = fit::logLoss(samples, m, 0);
        if (loss < bestLoss) {
            bestLoss = loss;
            best = m;
        }
    }
    return best;
}

// 3 to 6 stones at random within three lines of the centre, black first, as offsets from it.
std::vector<std::pair<int, int>> drawOpening(std::mt19937& rng) {
    constexpr int RADIUS = 3;
    const int stones = 3 + static_cast<int>(rng() % 4);
    std::vector<std::pair<int, int>> offsets;
    while (static_cast<int>(offsets.size()) < stones) {
        const int dx = static_cast<int>(rng() % (2 * RADIUS + 1)) - RADIUS;
        const int dy = static_cast<int>(rng() % (2 * RADIUS + 1)) - RADIUS;
        if (std::find(offsets.begin(), offsets.end(), std::make_pair(dx, dy)) == offsets.end())
            offsets.emplace_back(dx, dy);
    }
    return offsets;
}

// The opening as offsets from the centre, its smallest form under the eight symmetries: two openings that
// are one turned or mirrored are the same match.
std::vector<int> canonicalOpening(const std::vector<std::pair<int, int>>& offsets) {
    std::vector<int> best;
    for (int symmetry = 0; symmetry < 8; ++symmetry) {
        std::vector<int> form;
        for (auto [dx, dy] : offsets) {
            int x = symmetry & 1 ? -dx : dx, y = symmetry & 2 ? -dy : dy;
            if (symmetry & 4)
                std::swap(x, y);
            form.push_back(x);
            form.push_back(y);
        }
        if (best.empty() || form < best)
            best = form;
    }
    return best;
}

int runMakeOpenings(int count, int size, unsigned seed, int depth, int margin, int ruleValue) {
    std::mt19937 rng(seed);
    ProSearch search(std::size_t{16} << 20);
    search.setBoardSize(size);
    const Rule rule = ruleOfInfo(ruleValue).rule;
    search.setRule(rule);
    std::set<std::vector<int>> seen;
    ProLimits limits;
    limits.maxDepth = depth;
    const std::string ruleWords = rule == Rule::FREESTYLE ? "" : " --rule " + std::to_string(ruleValue);
    std::printf("# %d balanced openings for %d x %d%s: kelmo-pro-bench --make-openings %d --size %d --seed %u "
                "--depth %d --margin %d%s\n",
                count, size, size, rule == Rule::FREESTYLE ? "" : (std::string(", ") + ruleName(rule)).c_str(), count,
                size, seed, depth, margin, ruleWords.c_str());
    int kept = 0, drawn = 0;
    while (kept < count && drawn < count * 1000) {
        ++drawn;
        const std::vector<std::pair<int, int>> offsets = drawOpening(rng);
        if (!seen.insert(canonicalOpening(offsets)).second)
            continue;
        std::vector<Stone> position;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            position.push_back({proSquareOf(size / 2 + offsets[i].first, size / 2 + offsets[i].second),
                                static_cast<int>(i % 2)});
        search.clear();
        const ProResult r = search.search(position, static_cast<int>(offsets.size()) % 2, limits, nullptr);
        if (r.provenWin || r.last.mateIn != 0 || std::abs(r.last.score) > margin)
            continue;
        std::string line;
        for (std::size_t i = 0; i < offsets.size(); ++i)
            line += (i ? ", " : "") + std::to_string(offsets[i].first) + "," + std::to_string(offsets[i].second);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        ++kept;
    }
    std::fprintf(stderr, "kept %d of %d drawn\n", kept, drawn);
    return kept == count ? 0 : 1;
}

// Training games for the evaluation: the brain (built-in parameters, or a file's) against itself, each move searched to `nodes`
// nodes, from `count` openings drawn at random (drawOpening, from `seed`) on 20 x 20, written to standard
// output as game records. The same seed gives the same games on every machine.
int runGenerateGames(int count, unsigned seed, std::uint64_t nodes, std::size_t memory, const char* paramsFile) {
    std::mt19937 rng(seed);
    ProParams params;
    if (!paramsFrom(paramsFile, params))
        return 2;
    const int centre = PRO_DEFAULT_SIZE / 2;
    for (int g = 1; g <= count; ++g) {
        std::vector<int> opening;
        for (auto [dx, dy] : drawOpening(rng))
            opening.push_back(proSquareOf(centre + dx, centre + dy));
        std::vector<int> moves;
        const int result = playGame(opening, true, params, nodes, memory, &moves, params);
        const char* words = result < 0 ? "draw" : moves.size() % 2 ? "A wins" : "B wins";
        std::printf("%s\n", records::format(g, g, 'A', words, moves).c_str());
        std::fflush(stdout);
    }
    return 0;
}

int runFit(const std::vector<const char*>& files) {
    auto board = std::make_unique<ShapeBoard>();
    std::vector<fit::Sample> all, training, heldOut;
    std::vector<std::pair<std::vector<int>, int>> decided;
    int skipped = 0;
    if (!readDecidedGames(files, decided, skipped))
        return 2;
    int games = 0;
    for (const auto& [moves, winner] : decided) {
        std::vector<fit::Sample> samples;
        gameSamples(moves, winner, *board, samples);
        for (fit::Sample& s : samples) {
            all.push_back(s);
            (games % 5 == 4 ? heldOut : training).push_back(std::move(s));
        }
        ++games;
    }
    std::printf("%d games decided by a five (%d lines skipped), %zu positions\n", games, skipped, all.size());
    if (all.empty() || heldOut.empty())
        return 1;
    const std::size_t n = 2 * SHAPES_WEIGHED;
    const fit::Model trained = fit::fitLogistic(training, n);
    std::printf("held-out loss (%zu positions): fit %.4f, built-in values at their best scale %.4f\n",
                heldOut.size(), fit::logLoss(heldOut, trained, 0), fit::logLoss(heldOut, builtInModel(training), 0));

    const fit::Model model = fit::fitLogistic(all, n);
    const double scale = EVAL_WEIGHTS.own[SHAPE_THREE] / model.weights[SHAPE_THREE - SHAPE_TWO];
    std::printf("--weights \"");
    for (std::size_t i = 0; i < n; ++i) {
        const int shape = SHAPE_TWO + static_cast<int>(i % SHAPES_WEIGHED);
        const bool seen = std::any_of(all.begin(), all.end(), [&](const fit::Sample& s) { return s.features[i] != 0; });
        const int builtIn = i < SHAPES_WEIGHED ? EVAL_WEIGHTS.own[shape] : EVAL_WEIGHTS.opponent[shape];
        std::printf(i ? " %ld" : "%ld", seen ? std::lround(model.weights[i] * scale) : static_cast<long>(builtIn));
    }
    std::printf("\"\n");
    return 0;
}

// A fitted logit in units of which `unit` is one, held within the tables' range.
int inUnits(double logit, double unit) {
    return static_cast<int>(std::clamp(std::lround(logit / unit), -30000L, 30000L));
}

// Writes a learned header to `out`: `head` (its comment, includes and anything before the tables), then
// the model's values per pattern, features 1 + side * PATTERN_NB + pattern, in units of `unit` as the
// arrays `own` (side 0) and `opponent` (side 1); pattern 0, no pattern at all, is 0.
int writePatternTables(const char* out, std::string text, const char* own, const char* opponent,
                       const fit::Model& model, double unit) {
    for (int side = 0; side < 2; ++side) {
        text += std::string("constexpr std::int16_t ") + (side == 0 ? own : opponent) + "[495] = {";
        for (int pattern = 0; pattern < PATTERN_NB; ++pattern) {
            const int v = pattern == 0 ? 0 : inUnits(model.weights[1 + side * PATTERN_NB + pattern], unit);
            text += (pattern % 20 == 0 ? "\n    " : " ") + std::to_string(v) + (pattern + 1 < PATTERN_NB ? "," : "");
        }
        text += "};\n";
    }
    text += "\n} // namespace kelmo\n";
    std::FILE* f = std::fopen(out, "w");
    if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "kelmo-pro-bench: cannot write %s\n", out);
        return 2;
    }
    std::printf("written %s\n", out);
    return 0;
}

// The learned evaluation's values from recorded games: a logistic regression of each quiet position's result
// on the shape evaluation and the counts of every pattern per side (patternSamples), its held-out loss beside
// the shape evaluation's alone (every fifth game held out), then, fitted on every game, the values in the
// evaluation's units (the shape evaluation's weight says how many of them a unit of the logit is), written
// as the source of alphabeta/pattern_values.h to `out`.
int runFitPatterns(const std::vector<const char*>& files, double l2, const char* out) {
    auto board = std::make_unique<ShapeBoard>();
    std::vector<std::pair<std::vector<int>, int>> decided;
    int skipped = 0;
    if (!readDecidedGames(files, decided, skipped))
        return 2;
    std::vector<fit::SparseSample> all, training, heldOut;
    for (std::size_t g = 0; g < decided.size(); ++g) {
        std::vector<fit::SparseSample> samples;
        patternSamples(decided[g].first, decided[g].second, *board, samples);
        for (fit::SparseSample& s : samples) {
            all.push_back(s);
            (g % 5 == 4 ? heldOut : training).push_back(std::move(s));
        }
    }
    std::printf("%zu games decided by a five (%d lines skipped), %zu positions\n", decided.size(), skipped,
                all.size());
    if (all.empty() || heldOut.empty())
        return 1;
    auto shapesOnly = [](std::vector<fit::SparseSample> samples) {
        for (fit::SparseSample& s : samples)
            s.features.resize(1);
        return samples;
    };
    const fit::Model trained = fit::fitLogistic(training, PATTERN_FEATURES, l2);
    const fit::Model shapes = fit::fitLogistic(shapesOnly(training), 1, 0);
    std::printf("held-out loss (%zu positions): patterns and shapes %.4f, shapes alone %.4f\n", heldOut.size(),
                fit::logLoss(heldOut, trained, 0), fit::logLoss(shapesOnly(heldOut), shapes, 0));
    std::fflush(stdout);

    const fit::Model model = fit::fitLogistic(all, PATTERN_FEATURES, l2);
    // Feature 0 is the shape evaluation in hundreds: its weight / 100 is the logit of one evaluation unit.
    const double unit = model.weights[0] / 100;
    if (!(unit > 0)) {
        std::fprintf(stderr, "kelmo-pro-bench: the fit gives the shape evaluation no positive weight\n");
        return 1;
    }
    std::printf("shape evaluation weight %.5f a unit, tempo %d units\n", unit, inUnits(model.bias, unit));
    const std::string head =
        "// The evaluation's learned values per pattern (four line classes as a multiset, board/shape_board.h's\n"
        "// patternOfKey), for the side to move's squares and the opponent's, and the side to move's tempo, in the\n"
        "// evaluation's units. Written by kelmo-pro-bench --fit-patterns; README says how to make it again.\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace kelmo {\n\n"
        "constexpr int LEARNED_TEMPO = " + std::to_string(inUnits(model.bias, unit)) + ";\n";
    return writePatternTables(out, head, "LEARNED_OWN", "LEARNED_OPPONENT", model, unit);
}

// The learned move ordering's choices: every position of a recorded game where the search ordered its
// moves freely (past the opening's stones, no five or win in two on either side to answer or play), its
// squares in play as candidates, each with feature 0 the built-in ordering value in hundreds, then its
// pattern for the side to move (1 + pattern) and for the opponent (1 + PATTERN_NB + pattern).
constexpr std::size_t ORDER_FEATURES = 1 + 2 * PATTERN_NB;
void orderChoices(const std::vector<int>& moves, ShapeBoard& board, fit::Choices& out) {
    constexpr std::size_t FIRST_SAMPLED = 6;
    board.clear();
    for (std::size_t k = 0; k < moves.size(); ++k) {
        const int me = board.sideToMove();
        const int other = 1 - me;
        const bool free = board.count(me, SHAPE_FIVE) == 0 && board.count(other, SHAPE_FIVE) == 0 &&
                          board.countAtLeast(me, SHAPE_FOUR_THREE) == 0 &&
                          board.countAtLeast(other, SHAPE_FOUR_THREE) == 0;
        if (k >= FIRST_SAMPLED && free && board.isInPlay(moves[k])) {
            std::uint32_t played = 0;
            for (std::int16_t s : board.inPlay()) {
                if (s == moves[k])
                    played = out.candidates();
                const std::uint32_t own = static_cast<std::uint32_t>(patternOfKey(board.classKey(s, me)));
                const std::uint32_t opp = static_cast<std::uint32_t>(patternOfKey(board.classKey(s, other)));
                out.addCandidate({{0, static_cast<float>(moveValue(board, s) / 100.0)},
                                  {1 + own, own ? 1.0f : 0.0f},
                                  {1 + PATTERN_NB + opp, opp ? 1.0f : 0.0f}});
            }
            out.endPosition(played);
        }
        board.play(moves[k]);
    }
}

// Fits the learned move ordering to the moves the recorded games played and writes its values, in the
// built-in ordering's units, to `out`.
int runFitOrder(const std::vector<const char*>& files, double l2, const char* out) {
    auto board = std::make_unique<ShapeBoard>();
    std::vector<std::pair<std::vector<int>, int>> decided;
    int skipped = 0;
    if (!readDecidedGames(files, decided, skipped))
        return 2;
    fit::Choices all, training, heldOut;
    for (std::size_t g = 0; g < decided.size(); ++g) {
        orderChoices(decided[g].first, *board, all);
        orderChoices(decided[g].first, *board, g % 5 == 4 ? heldOut : training);
    }
    std::printf("%zu games decided by a five (%d lines skipped), %zu positions, %u candidates\n", decided.size(),
                skipped, all.positions(), all.candidates());
    if (heldOut.positions() == 0)
        return 1;
    // The built-in ordering alone: its one weight fitted, the patterns left at 0.
    fit::Choices builtInOnly = training;
    for (std::size_t f = 0; f < builtInOnly.index.size(); ++f)
        if (builtInOnly.index[f] != 0)
            builtInOnly.value[f] = 0;
    const fit::Model builtIn = fit::fitChoices(builtInOnly, ORDER_FEATURES, 0, 1, 300);
    const fit::Model trained = fit::fitChoices(training, ORDER_FEATURES, l2, 1);
    std::printf("held-out (%zu positions): loss %.4f built-in, %.4f learned; played move first %.3f / %.3f, "
                "among the first 7 %.3f / %.3f\n",
                heldOut.positions(), fit::choiceLoss(heldOut, builtIn, 0), fit::choiceLoss(heldOut, trained, 0),
                fit::choiceHitRate(heldOut, builtIn, 1), fit::choiceHitRate(heldOut, trained, 1),
                fit::choiceHitRate(heldOut, builtIn, 7), fit::choiceHitRate(heldOut, trained, 7));
    std::fflush(stdout);

    const fit::Model model = fit::fitChoices(all, ORDER_FEATURES, l2, 1);
    // Feature 0 is the built-in ordering value in hundreds: its weight / 100 is the logit of one unit.
    const double unit = model.weights[0] / 100;
    if (!(unit > 0)) {
        std::fprintf(stderr, "kelmo-pro-bench: the fit gives the built-in ordering no positive weight\n");
        return 1;
    }
    std::printf("built-in ordering weight %.5f a unit\n", unit);
    const std::string head =
        "// The move ordering's learned values per pattern (four line classes as a multiset, board/shape_board.h's\n"
        "// patternOfKey) of a square, for the side to move and for the opponent, in the ordering's units: what\n"
        "// the moves recorded games played add to the built-in value. Written by kelmo-pro-bench --fit-order;\n"
        "// README says how to make it again.\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace kelmo {\n\n";
    return writePatternTables(out, head, "LEARNED_ORDER_OWN", "LEARNED_ORDER_OPPONENT", model, unit);
}

} // namespace

int main(int argc, char** argv) {
    bool signatureOnly = false, verbose = false;
    int depth = SIGNATURE_DEPTH;
    const char* positions = nullptr;
    const char* selfplay = nullptr;
    const char* weights = nullptr;
    const char* paramsFile = nullptr;
    std::vector<const char*> fitFiles;
    bool fitPatterns = false, fitOrder = false;
    double l2 = 1e-5;
    const char* out = "pattern_values.h";
    std::uint64_t nodes = 100000;
    int games = 1000000;
    std::int64_t ms = 1000;
    std::size_t memory = std::size_t{100} << 20;
    int makeOpenings = 0, size = 15, margin = 40, ruleValue = 0, generateGames = 0;
    unsigned seed = 1;
    bool depthGiven = false;
    bool memoryGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--signature"))
            signatureOnly = true;
        else if (!std::strcmp(argv[i], "--verbose"))
            verbose = true;
        else if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) {
            depth = std::atoi(argv[++i]);
            depthGiven = true;
        }
        else if (!std::strcmp(argv[i], "--make-openings") && i + 1 < argc)
            makeOpenings = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--generate-games") && i + 1 < argc)
            generateGames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            size = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--margin") && i + 1 < argc)
            margin = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rule") && i + 1 < argc)
            ruleValue = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--positions") && i + 1 < argc)
            positions = argv[++i];
        else if (!std::strcmp(argv[i], "--selfplay") && i + 1 < argc)
            selfplay = argv[++i];
        else if ((!std::strcmp(argv[i], "--fit") || !std::strcmp(argv[i], "--fit-patterns") ||
                  !std::strcmp(argv[i], "--fit-order")) &&
                 i + 1 < argc) {
            fitPatterns = !std::strcmp(argv[i], "--fit-patterns");
            fitOrder = !std::strcmp(argv[i], "--fit-order");
            while (i + 1 < argc)
                fitFiles.push_back(argv[++i]);
        }
        else if (!std::strcmp(argv[i], "--l2") && i + 1 < argc)
            l2 = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--weights") && i + 1 < argc)
            weights = argv[++i];
        else if (!std::strcmp(argv[i], "--params") && i + 1 < argc)
            paramsFile = argv[++i];
        else if (!std::strcmp(argv[i], "--nodes") && i + 1 < argc)
            nodes = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--games") && i + 1 < argc)
            games = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--ms") && i + 1 < argc)
            ms = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--memory") && i + 1 < argc) {
            memory = static_cast<std::size_t>(std::atoll(argv[++i]));
            memoryGiven = true;
        }
        else {
            std::fprintf(stderr, "usage: kelmo-pro-bench [--signature] [--depth D] [--params FILE]\n"
                                 "       kelmo-pro-bench --positions FILE [--ms MS] [--memory BYTES] [--params FILE] [--verbose]\n"
                                 "       kelmo-pro-bench --selfplay FILE [--params FILE] [--weights \"V1 ... V20\"] "
                                 "[--nodes N] [--games G]\n"
                                 "       kelmo-pro-bench --generate-games COUNT [--seed S] [--nodes N] [--params FILE]\n"
                                 "       kelmo-pro-bench --fit FILE...\n"
                                 "       kelmo-pro-bench [--l2 X] [--out FILE] --fit-patterns FILE...\n"
                                 "       kelmo-pro-bench [--l2 X] [--out FILE] --fit-order FILE...\n"
                                 "       kelmo-pro-bench --make-openings COUNT [--size N] [--seed S] [--depth D] "
                                 "[--margin M] [--rule R]\n");
            return 2;
        }
    }
    if (!fitFiles.empty())
        return fitOrder      ? runFitOrder(fitFiles, l2, out)
               : fitPatterns ? runFitPatterns(fitFiles, l2, out)
                             : runFit(fitFiles);
    if (makeOpenings > 0) {
        if (size < 10 || size > PRO_GRID) {
            std::fprintf(stderr, "--size takes 10 to %d\n", PRO_GRID);
            return 2;
        }
        return runMakeOpenings(makeOpenings, size, seed, depthGiven ? depth : 8, margin, ruleValue);
    }
    if (generateGames > 0)
        return runGenerateGames(generateGames, seed, nodes, memoryGiven ? memory : std::size_t{16} << 20, paramsFile);
    if (selfplay)
        return runSelfPlay(selfplay, weights, paramsFile, nodes, games, memoryGiven ? memory : std::size_t{16} << 20);
    if (positions)
        return runLabelled(positions, ms, memory, verbose, paramsFile);
    return runFixed(depth, signatureOnly, paramsFile);
}
