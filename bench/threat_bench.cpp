// kelmo-threat-bench: the threat search over a file of labelled positions (the
// format of the positions folder: "win|defend|quiet x,y ... | best X,Y | ...").
// Prints, per kind and search, the share of positions with a proven win, the
// nodes and nodes per second; every claimed line is replayed on a referee board,
// and a claim in a quiet position or a line that does not replay is reported.
//
//   kelmo-threat-bench [--contested] [--each] FILE [VCF_BUDGET [VCT_BUDGET]]
//   kelmo-threat-bench --deadline MS FILE
//
// --contested counts three-three squares as threats while the defender can
// make a four (ThreatSearch::setContestedThreeThrees), as the pro brain may.
//
// --deadline runs each position's VCT with no node budget and a deadline MS milliseconds after its start,
// as the brain's last check of a turn runs, and prints how far past the deadline the searches answered.
//
// --each also prints a line per position and search: its row in the file, the
// kind, proven or not, the nodes, the line's length and how many of the
// attacker's moves in the line threaten only a four-three square.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/shape_board.h"
#include "labelled_positions.h"
#include "threat_judge.h"
#include "threat/threat_search.h"

using namespace kelmo;

namespace {

struct Tally {
    int positions = 0, proven = 0, badLines = 0;
    std::uint64_t nodes = 0;
    double seconds = 0;
};

// The attacker's moves along the line after which the only threat standing is
// a four-three square: no five, open-four or double-four square.
int fourThreeThreats(ShapeBoard& board, const ThreatLine& line) {
    const int attacker = board.sideToMove();
    int count = 0, played = 0;
    for (int i = 0; i < line.length; ++i) {
        if (!board.isEmpty(line.moves[i]))
            break;
        board.play(line.moves[i]);
        ++played;
        if (i % 2 == 0 && board.count(attacker, SHAPE_FIVE) == 0 && board.count(attacker, SHAPE_OPEN_FOUR) == 0 &&
            board.count(attacker, SHAPE_FOUR_FOUR) == 0 && board.count(attacker, SHAPE_FOUR_THREE) > 0)
            ++count;
    }
    while (played-- > 0)
        board.undo();
    return count;
}

// The stones a row is searched on: defend rows after their losing move, for the opponent's win.
std::vector<int> searchedMoves(const labelled::Row& p) {
    std::vector<int> moves = p.moves;
    if (p.kind == labelled::DEFEND)
        moves.push_back(p.lose);
    return moves;
}

// Each position's VCT against a deadline instead of a node budget.
int deadlineRun(const std::vector<labelled::Row>& positions, int deadlineMs) {
    ThreatSearch search(judging::TABLE_BYTES);
    ShapeBoard board;
    int searches = 0, stopped = 0;
    double worst = 0, overrunSum = 0;
    for (const labelled::Row& p : positions) {
        judging::setUpByColour(board, searchedMoves(p));
        search.clear();
        const auto start = std::chrono::steady_clock::now();
        search.setDeadline(start + std::chrono::milliseconds(deadlineMs));
        search.vct(board, UINT64_MAX / 2, nullptr);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++searches;
        if (ms >= deadlineMs) {
            ++stopped;
            overrunSum += ms - deadlineMs;
            worst = std::max(worst, ms - deadlineMs);
        }
    }
    std::printf("deadline %d ms: %d searches, %d reached it, past it by %.2f ms on average and %.2f ms at most\n",
                deadlineMs, searches, stopped, stopped ? overrunSum / stopped : 0.0, worst);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int deadlineMs = 0;  // 0: the node budgets' run
    const bool contested = argc > 1 && std::string(argv[1]) == "--contested";
    if (contested) {
        --argc;
        ++argv;
    }
    if (argc == 4 && std::string(argv[1]) == "--deadline") {
        deadlineMs = std::max(1, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    const bool each = !deadlineMs && argc > 1 && std::string(argv[1]) == "--each";
    if (each) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelmo-threat-bench [--contested] [--each] FILE [VCF_BUDGET [VCT_BUDGET]]\n"
                             "       kelmo-threat-bench --deadline MS FILE\n");
        return 2;
    }
    const judging::Budgets budgets = {argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000,
                                      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200000};
    std::vector<labelled::Row> positions;
    std::string error;
    if (!labelled::readFile(argv[1], positions, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (deadlineMs)
        return deadlineRun(positions, deadlineMs);

    ThreatSearch search(judging::TABLE_BYTES);
    search.setContestedThreeThrees(contested);
    ShapeBoard board;
    const char* const kinds[labelled::KIND_NB] = {"win", "defend-lose", "quiet"};
    Tally vcfTally[labelled::KIND_NB], vctTally[labelled::KIND_NB];
    for (std::size_t row = 0; row < positions.size(); ++row) {
        const labelled::Row& p = positions[row];
        const std::vector<int> moves = searchedMoves(p);
        const int kind = p.kind;
        for (int which = 0; which < 2; ++which) {
            judging::setUpByColour(board, moves);
            search.clear();
            ThreatLine line;
            const auto start = std::chrono::steady_clock::now();
            const bool won = which == 0 ? search.vcf(board, budgets.vcf, &line) : search.vct(board, budgets.vct, &line);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            Tally& t = which == 0 ? vcfTally[kind] : vctTally[kind];
            ++t.positions;
            t.nodes += search.nodes();
            t.seconds += seconds;
            if (won) {
                ++t.proven;
                if (!labelled::lineReplays(moves, line.moves, line.length))
                    ++t.badLines;
            }
            if (each)
                std::printf("%s %s row %zu %s nodes %llu length %d four-three threats %d\n", which == 0 ? "vcf" : "vct",
                            kinds[kind], row, won ? "proven" : "-", static_cast<unsigned long long>(search.nodes()),
                            won ? line.length : 0, won ? fourThreeThreats(board, line) : 0);
        }
    }
    // The board alone: every square in play of every position played and taken
    // back, a thousand times over.
    {
        std::uint64_t pairs = 0, check = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const labelled::Row& p : positions) {
            judging::setUpByColour(board, p.moves);
            std::int16_t squares[PRO_SQUARE_NB];
            int n = 0;
            for (std::int16_t s : board.inPlay())
                squares[n++] = s;
            for (int round = 0; round < 1000; ++round)
                for (int i = 0; i < n; ++i) {
                    board.play(squares[i]);
                    check += board.count(board.sideToMove(), SHAPE_FIVE);
                    board.undo();
                    ++pairs;
                }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("board: %llu play+undo pairs, %.0f pairs/s (check %llu)\n", static_cast<unsigned long long>(pairs),
                    pairs / seconds, static_cast<unsigned long long>(check));
    }
    std::printf("budgets: vcf %llu nodes, vct %llu nodes a position\n",
                static_cast<unsigned long long>(budgets.vcf), static_cast<unsigned long long>(budgets.vct));
    for (int which = 0; which < 2; ++which)
        for (int kind = 0; kind < labelled::KIND_NB; ++kind) {
            const Tally& t = which == 0 ? vcfTally[kind] : vctTally[kind];
            if (!t.positions)
                continue;
            std::printf("%s %-11s positions %4d  proven %4d (%5.1f%%)  bad lines %d  nodes %llu  nodes/s %.0f\n",
                        which == 0 ? "vcf" : "vct", kinds[kind], t.positions, t.proven,
                        100.0 * t.proven / t.positions, t.badLines, static_cast<unsigned long long>(t.nodes),
                        t.seconds > 0 ? t.nodes / t.seconds : 0.0);
        }
    return 0;
}
