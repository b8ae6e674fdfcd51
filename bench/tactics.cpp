// kelmo-tactics: a brain program against a file of labelled positions (the
// positions folder's format: "win|defend|quiet x,y ... | best X,Y | ..."). Each
// position is set up with BOARD from the side to move's view in a fresh brain
// process, given the turn time, and the reply is judged in-process with the pro
// brain's threat search (its own tables, its own budgets):
//
//   win     kept: the reply makes five; or, after it, the opponent has no five
//           to play, the threat search finds a win for the brain if the
//           opponent passed, and every defence it names against that win (the
//           squares of the win's line, the blocks of its first threat, the
//           opponent's own four and five squares) still leaves the brain a
//           proven VCF or VCT. Positions the judge cannot prove count as not
//           kept, so the figure is a lower bound. A second figure also
//           counts the replies that are the label's own best move, which the
//           labelling search proved keeps the win, whatever the judge finds.
//           A deep judge looks harder: every square in play and every square
//           where the opponent makes a three is tried as a defence as well,
//           and the brain may answer a defence with another quiet move after
//           which the same check holds, up to --quiet-moves in a line (2: the
//           reply and one more). Its figure is reported beside the first.
//   defend  held: the reply is not the labelled losing move, and after it the
//           threat search finds no forced five (VCF, then VCT within its
//           budget) for the opponent, who has no five to play either.
//   quiet   claimed wins: the brain's last MESSAGE line before its move said
//           "mate in N". A claim is confirmed when its principal variation
//           replays on a referee board to the brain's five, or else when the
//           win judge above proves the reply keeps a win; any other claim is
//           false (a bug).
//
// A reply that is missing, malformed, on a stone or later than the turn plus
// two seconds is a fault.
//
//   kelmo-tactics [--turn MS] [--memory BYTES] [--limit N] [--jobs J]
//                 [--vcf-nodes N] [--vct-nodes N] [--quiet-moves N] [--all]
//                 POSITIONS -- COMMAND [ARGS...]
//   kelmo-tactics --judge-best [...] POSITIONS
//   kelmo-tactics --judge-any [...] POSITIONS
//
// --judge-best asks no brain: it judges the labels' own best moves, which shows
// how much of a figure the judge itself can prove; and it reports the quiet
// rows where the deep judge proves the best move wins and the defend rows
// where it finds a win for the opponent after the best move, which the label
// did not find.
//
// --judge-any asks no brain either: in each win row it looks for any move the
// first judge proves keeps the win (the labelled best move first, then every
// square in play), so its win figure is the most any brain can score by that
// judge; the other rows are judged as with --judge-best.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "board/shape_board.h"
#include "brain_process.h"
#include "labelled_positions.h"
#include "referee.h"
#include "threat/threat_search.h"
#include "threat_judge.h"

using namespace kelmo;

namespace {

using labelled::DEFEND;
using labelled::KIND_NAMES;
using labelled::KIND_NB;
using labelled::QUIET;
using labelled::WIN;

struct Options {
    int turnMs = 1000;
    long long memory = 100000000;
    int limit = 0;
    int jobs = 1;
    judging::Budgets budgets = {100000, 300000};  // the judge's, a search
    int quietMoves = 2;  // the deep judge's quiet moves in a line
    bool all = false;
    bool judgeBest = false;  // judge the labels' best moves, no brain asked
    bool judgeAny = false;   // win rows: look for any move the first judge proves
    std::string positions;
    std::vector<std::string> command;
};

struct Verdict {
    bool fault = false;
    std::string faultWhy;
    int reply = -1;
    double replyMs = 0;
    bool good = false;      // win kept, defence held
    bool bestKept = false;  // win rows: the judge proves the labelled best move keeps the win
    bool deepKept = false;  // win rows: the deep judge proves the reply keeps the win
    bool deepBestKept = false;  // ... and the labelled best move
    bool claimed = false;   // the brain's last progress line said mate in N
    bool claimReplays = false;
    bool claimProven = false;
    bool playedLose = false;
    bool judgeClaims = false;  // --judge-best, quiet and defend rows: the deep judge finds a win the label does not
    std::string lastMessage;
};

// ---- the judge ----

// The squares in play, the brain's (player 1) most valued first: what a move
// makes for it counted twice, what it takes from the opponent once; ties by
// square, so every run tries them in the same order.
std::vector<int> squaresByValue(const ShapeBoard& board) {
    std::vector<std::pair<int, int>> ranked;
    for (std::int16_t s : board.inPlay())
        ranked.push_back({-board.pairValue(s, 1), s});
    std::sort(ranked.begin(), ranked.end());
    std::vector<int> squares;
    squares.reserve(ranked.size());
    for (const auto& [value, square] : ranked)
        squares.push_back(square);
    return squares;
}

class Judge {
public:
    Judge(const Options& options) : threats(judging::TABLE_BYTES), budgets(options.budgets) {}

    // With the brain (player 1) to move: does it have a VCF, or else a VCT?
    bool brainWins(ShapeBoard& board) {
        if (board.count(1, SHAPE_FIVE) > 0)
            return true;
        return judging::forcedWin(threats, board, budgets);
    }

    // After the brain's reply, with the opponent (player 0) to move: does the
    // brain still win against every defence the threat search names?
    bool winKept(ShapeBoard& board) { return keeps(board, 1, false); }

    // The same, more thoroughly: every square in play and every square where
    // the opponent makes a three or more is tried as a defence too, and the
    // brain may answer a defence with another quiet move after which the same
    // holds again, up to quietMoves in the line (the reply counts as one). Wins
    // that need a quiet move in the middle of a line are proven this way; a
    // defence away from the named ones that spoils the win is found.
    bool winKeptDeep(ShapeBoard& board, int quietMoves) { return keeps(board, quietMoves, true); }

    // With the brain to move and no forced five of its own: does one of its
    // most promising quiet moves (the one block when the opponent has a four)
    // keep the win by winKeptDeep?
    bool quietWin(ShapeBoard& board, int quietMoves) {
        const auto fives = board.squares(0, SHAPE_FIVE);
        if (fives.size() > 1)
            return false;
        std::vector<int> candidates;
        if (fives.size() == 1) {
            candidates.push_back(fives[0]);
        } else {
            candidates = squaresByValue(board);
            if (candidates.size() > QUIET_CANDIDATES)
                candidates.resize(QUIET_CANDIDATES);
        }
        for (int square : candidates) {
            board.play(square);
            const bool kept = keeps(board, quietMoves, true);
            board.undo();
            if (kept)
                return true;
        }
        return false;
    }

    // After the brain's reply, with the opponent to move: has it a forced five?
    bool opponentWins(ShapeBoard& board) {
        if (board.count(0, SHAPE_FIVE) > 0)
            return true;
        return judging::forcedWin(threats, board, budgets);
    }

    void clear() { threats.clear(); }

private:
    // The brain's most valued moves tried as a quiet move (attack counted twice).
    static constexpr std::size_t QUIET_CANDIDATES = 12;

    bool keeps(ShapeBoard& board, int quietMoves, bool wide) {
        if (board.count(0, SHAPE_FIVE) > 0)
            return false;
        int defences[PRO_SQUARE_NB];
        const int n = threats.opponentThreat(board, true, budgets.vct, defences, PRO_SQUARE_NB);
        if (n == 0)
            return false;
        // The opponent's own five squares would be named as its fours are; none
        // stand here (checked above), so the list is complete in its own terms.
        std::vector<int> tries(defences, defences + n);
        if (wide) {
            auto add = [&](int s) {
                if (std::find(tries.begin(), tries.end(), s) == tries.end())
                    tries.push_back(s);
            };
            for (int sh = SHAPE_THREE; sh < SHAPE_FIVE; ++sh)
                for (std::int16_t s : board.squares(0, static_cast<Shape>(sh)))
                    add(s);
            for (std::int16_t s : board.inPlay())
                add(s);
        }
        for (int square : tries) {
            board.play(square);
            const bool wins = brainWins(board) || (quietMoves > 1 && quietWin(board, quietMoves - 1));
            board.undo();
            if (!wins)
                return false;
        }
        return true;
    }

    ThreatSearch threats;
    judging::Budgets budgets;
};

// The squares of a progress line's principal variation ("pv x,y x,y ...").
std::vector<int> principalVariation(const std::string& message) {
    std::vector<int> squares;
    std::size_t at = message.find(" pv");
    if (at == std::string::npos)
        return squares;
    std::istringstream in(message.substr(at + 3));
    std::string word;
    while (in >> word) {
        int s;
        if (!referee::parseMoveSquare(word, s))
            break;
        squares.push_back(s);
    }
    return squares;
}

// The variation, the brain's move first, replays on a referee board from the
// position and reaches a five of the brain's before any of the opponent's.
bool replaysToFive(const labelled::Row& p, const std::vector<int>& pv) {
    std::vector<int> cells(PRO_SQUARE_NB, 0);
    const int toMove = static_cast<int>(p.moves.size() % 2);
    for (std::size_t i = 0; i < p.moves.size(); ++i)
        cells[static_cast<std::size_t>(p.moves[i])] = static_cast<int>(i % 2) == toMove ? 1 : 2;
    for (std::size_t i = 0; i < pv.size(); ++i) {
        const int s = pv[i];
        if (cells[static_cast<std::size_t>(s)] != 0)
            return false;
        const int owner = i % 2 == 0 ? 1 : 2;
        cells[static_cast<std::size_t>(s)] = owner;
        if (referee::completesFive(cells, s))
            return owner == 1;
    }
    return false;
}

// ---- the brain ----

Verdict ask(const Options& options, const labelled::Row& p, const std::string& workDir) {
    Verdict v;
    BrainProcess brain(options.command, workDir);
    auto fault = [&](const std::string& why) {
        v.fault = true;
        v.faultWhy = why;
        brain.finish(2000);
        return v;
    };
    if (!brain.started())
        return fault("the brain did not start");
    std::string line;
    brain.send("START 20");
    if (brain.readAnswer(line, 10000) != BrainProcess::ReadResult::Line || line != "OK")
        return fault("no OK to START: " + line);
    brain.send("INFO timeout_turn " + std::to_string(options.turnMs));
    brain.send("INFO time_left 1000000000");
    brain.send("INFO max_memory " + std::to_string(options.memory));
    std::string body = "BOARD";
    for (const Stone& stone : judging::stonesForMover(p.moves)) {
        body += '\n';
        body += referee::squareText(stone.square);
        body += stone.player == 1 ? ",1" : ",2";
    }
    body += "\nDONE";
    const double sent = nowMs();
    brain.send(body);
    const auto got = brain.readAnswer(line, options.turnMs + 2000);
    v.replyMs = nowMs() - sent;
    v.lastMessage = brain.lastInformation();
    if (got != BrainProcess::ReadResult::Line)
        return fault("no reply within the turn and two seconds");
    if (!referee::parseMoveSquare(line, v.reply))
        return fault("not a move: " + line);
    if (std::find(p.moves.begin(), p.moves.end(), v.reply) != p.moves.end())
        return fault("a move on a stone: " + line);
    brain.send("END");
    brain.finish(5000);
    return v;
}

// A win row's move that the first judge proves keeps the win: the labelled
// best move if it does, else the first square in play that does, most valued
// first; the best move when none does.
int anyKeptMove(Judge& j, const labelled::Row& p) {
    j.clear();
    ShapeBoard board;
    judging::setUpForMover(board, p.moves);
    std::vector<int> tries;
    if (p.best >= 0 && board.isEmpty(p.best))
        tries.push_back(p.best);
    for (int s : squaresByValue(board))
        if (s != p.best)
            tries.push_back(s);
    for (int square : tries) {
        const bool five = board.shape(square, 1) == SHAPE_FIVE;
        board.play(square);
        const bool kept = five || j.winKept(board);
        board.undo();
        if (kept)
            return square;
    }
    return p.best;
}

void judge(Judge& j, const Options& options, const labelled::Row& p, Verdict& v) {
    if (v.fault)
        return;
    j.clear();
    ShapeBoard board;
    judging::setUpForMover(board, p.moves);
    const bool five = board.shape(v.reply, 1) == SHAPE_FIVE;
    v.claimed = v.lastMessage.find(" mate in ") != std::string::npos;
    board.play(v.reply);
    switch (p.kind) {
    case WIN: {
        v.good = five || j.winKept(board);
        v.deepKept = five || j.winKeptDeep(board, options.quietMoves);
        board.undo();
        if (p.best >= 0 && board.isEmpty(p.best) && p.best != v.reply) {
            const bool bestFive = board.shape(p.best, 1) == SHAPE_FIVE;
            board.play(p.best);
            v.bestKept = bestFive || j.winKept(board);
            v.deepBestKept = bestFive || j.winKeptDeep(board, options.quietMoves);
            board.undo();
        } else {
            v.bestKept = v.good;  // the reply is the best move
            v.deepBestKept = v.deepKept;
        }
        board.play(v.reply);
        break;
    }
    case DEFEND:
        v.playedLose = v.reply == p.lose;
        v.good = !v.playedLose && (five || !j.opponentWins(board));
        break;
    case QUIET:
    case KIND_NB:
        break;
    }
    if (options.judgeBest && p.kind == QUIET) {
        // The label found no forced win after this move for either side.
        v.judgeClaims = five || j.winKeptDeep(board, options.quietMoves);
    } else if (options.judgeBest && p.kind == DEFEND && !five) {
        // The label found the position holding after the best move: the judge
        // should find no win for the opponent, now to move, in its own terms.
        std::vector<int> after = p.moves;
        after.push_back(v.reply);
        ShapeBoard flipped;
        judging::setUpForMover(flipped, after);
        v.judgeClaims = j.brainWins(flipped) || j.quietWin(flipped, options.quietMoves);
    }
    if (v.claimed) {
        std::vector<int> pv = principalVariation(v.lastMessage);
        v.claimReplays = !pv.empty() && pv.front() == v.reply && replaysToFive(p, pv);
        v.claimProven = v.claimReplays || five || j.winKept(board) || j.winKeptDeep(board, options.quietMoves);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: kelmo-tactics [--turn MS] [--memory BYTES] [--limit N] [--jobs J] [--vcf-nodes N]\n"
                 "                     [--vct-nodes N] [--quiet-moves N] [--all] POSITIONS -- COMMAND [ARGS...]\n"
                 "       kelmo-tactics --judge-best [...] POSITIONS\n"
                 "       kelmo-tactics --judge-any [...] POSITIONS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--turn")
            options.turnMs = std::atoi(value());
        else if (arg == "--memory")
            options.memory = std::atoll(value());
        else if (arg == "--limit")
            options.limit = std::atoi(value());
        else if (arg == "--jobs")
            options.jobs = std::max(1, std::atoi(value()));
        else if (arg == "--vcf-nodes")
            options.budgets.vcf = std::strtoull(value(), nullptr, 10);
        else if (arg == "--vct-nodes")
            options.budgets.vct = std::strtoull(value(), nullptr, 10);
        else if (arg == "--quiet-moves")
            options.quietMoves = std::max(1, std::atoi(value()));
        else if (arg == "--all")
            options.all = true;
        else if (arg == "--judge-best")
            options.judgeBest = true;
        else if (arg == "--judge-any")
            options.judgeBest = options.judgeAny = true;
        else if (options.positions.empty())
            options.positions = arg;
        else
            return usage();
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.positions.empty() || (options.command.empty() && !options.judgeBest) || options.turnMs <= 0)
        return usage();

    std::vector<labelled::Row> all;
    std::string error;
    if (!labelled::readFile(options.positions, all, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // A subset spread evenly over the file, so that it keeps the kinds' mix.
    std::vector<labelled::Row> positions;
    const std::size_t want = options.limit > 0 ? std::min<std::size_t>(options.limit, all.size()) : all.size();
    for (std::size_t k = 0; k < want; ++k)
        positions.push_back(all[k * all.size() / want]);

    // The brain runs in a scratch folder of its own (its error log would land there).
    char scratchTemplate[] = "/tmp/kelmo-tactics-XXXXXX";
    const char* scratch = mkdtemp(scratchTemplate);
    if (!scratch) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 2;
    }

    std::vector<Verdict> verdicts(positions.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&](int job) {
        Judge j(options);
        const std::string workDir = std::string(scratch) + "/job" + std::to_string(job);
        std::filesystem::create_directories(workDir);
        for (std::size_t k; (k = next++) < positions.size();) {
            if (options.judgeAny && positions[k].kind == WIN)
                verdicts[k].reply = anyKeptMove(j, positions[k]);
            else if (options.judgeBest)
                verdicts[k].reply = positions[k].best;
            else
                verdicts[k] = ask(options, positions[k], workDir);
            judge(j, options, positions[k], verdicts[k]);
        }
    };
    std::vector<std::thread> threads;
    for (int job = 0; job < options.jobs; ++job)
        threads.emplace_back(worker, job);
    for (std::thread& t : threads)
        t.join();

    int count[KIND_NB] = {}, good[KIND_NB] = {}, claimed[KIND_NB] = {}, claimReplays = 0, claimProven = 0;
    int judgeClaims[KIND_NB] = {};
    int playedLose = 0, faults = 0, bestKept = 0, bothKept = 0, keptOrBest = 0, claimedKept = 0;
    int deepKept = 0, deepBestKept = 0, deepBothKept = 0;
    double slowest = 0;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const labelled::Row& p = positions[k];
        const Verdict& v = verdicts[k];
        ++count[p.kind];
        slowest = std::max(slowest, v.replyMs);
        faults += v.fault;
        good[p.kind] += v.good;
        if (p.kind == WIN) {
            bestKept += v.bestKept;
            bothKept += v.bestKept && v.good;
            keptOrBest += v.good || (!v.fault && v.reply == p.best);
            claimedKept += v.good && v.claimed;
            deepKept += v.deepKept;
            deepBestKept += v.deepBestKept;
            deepBothKept += v.deepBestKept && v.deepKept;
        }
        claimed[p.kind] += v.claimed;
        playedLose += v.playedLose;
        judgeClaims[p.kind] += v.judgeClaims;
        if (p.kind == QUIET && v.claimed) {
            claimReplays += v.claimReplays;
            claimProven += v.claimProven;
        }
        const bool remarkable =
            v.fault || (p.kind != QUIET && !v.good) || (p.kind == QUIET && v.claimed) || v.judgeClaims;
        if (options.all || remarkable) {
            std::printf("%-6s %-4s reply %-5s %5.0f ms", KIND_NAMES[p.kind],
                        v.fault ? "FAULT" : p.kind == QUIET ? (v.claimed ? "claim" : "-") : v.good ? "ok" : "no",
                        v.fault ? "-" : referee::squareText(v.reply).c_str(), v.replyMs);
            if (v.fault)
                std::printf("  %s", v.faultWhy.c_str());
            if (p.kind == WIN && !v.fault)
                std::printf("  deep judge: %s", v.deepKept ? "kept" : "not kept");
            if (v.judgeClaims)
                std::printf("  the deep judge finds a win the label does not");
            if (p.kind == QUIET && v.claimed)
                std::printf("  %s", v.claimReplays ? "line replays" : v.claimProven ? "proven by the judge" : "FALSE CLAIM");
            std::printf("\n       %s\n", p.text.c_str());
            if (!v.lastMessage.empty())
                std::printf("       %s\n", v.lastMessage.c_str());
        }
    }
    std::filesystem::remove_all(scratch);

    auto share = [](int a, int b) { return b > 0 ? 100.0 * a / b : 0.0; };
    std::printf("\nturn %d ms, max_memory %lld; judge budgets: vcf %llu, vct %llu nodes a search\n", options.turnMs,
                options.memory, static_cast<unsigned long long>(options.budgets.vcf),
                static_cast<unsigned long long>(options.budgets.vct));
    std::printf("win     kept %d of %d (%.1f %%): a five, or every defence the judge's threat search names leaves "
                "the brain a proven VCF/VCT; the brain claimed mate in %d\n",
                good[WIN], count[WIN], share(good[WIN], count[WIN]), claimed[WIN]);
    std::printf("        the judge proves the labelled best move in %d of them; of those the brain kept %d (%.1f %%)\n",
                bestKept, bothKept, share(bothKept, bestKept));
    std::printf("        proven and played with the brain's own mate claim: %d (%.1f %%); kept or the label's own best "
                "move: %d (%.1f %%)\n",
                claimedKept, share(claimedKept, count[WIN]), keptOrBest, share(keptOrBest, count[WIN]));
    std::printf("        deep judge (every square in play a defence too, up to %d quiet moves of the brain's in a "
                "line): kept %d (%.1f %%); it proves the labelled best move in %d; of those the brain kept %d (%.1f %%)\n",
                options.quietMoves, deepKept, share(deepKept, count[WIN]), deepBestKept, deepBothKept,
                share(deepBothKept, deepBestKept));
    std::printf("defend  held %d of %d (%.1f %%): not the losing move, and no VCF or VCT found for the opponent "
                "after it; the losing move played %d times\n",
                good[DEFEND], count[DEFEND], share(good[DEFEND], count[DEFEND]), playedLose);
    std::printf("quiet   claimed wins %d of %d: %d replay to a five, %d more proven by the judge, %d false\n",
                claimed[QUIET], count[QUIET], claimReplays, claimProven - claimReplays,
                claimed[QUIET] - claimProven);
    if (options.judgeBest)
        std::printf("judge   the deep judge finds a win the label does not: in %d quiet rows after the best move, in %d defend rows "
                    "for the opponent after the best move\n",
                    judgeClaims[QUIET], judgeClaims[DEFEND]);
    std::printf("faults  %d; slowest reply %.0f ms (%.2f of the turn)\n", faults, slowest, slowest / options.turnMs);
    return faults == 0 && claimed[QUIET] == claimProven ? 0 : 1;
}
