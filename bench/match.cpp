// kelmo-match: a match between two brains, driven the way a command-line manager
// drives them. Every opening of the file is played twice, once with each brain
// moving first from it; the first mover gets the position with BOARD, its
// opponent the same position plus that reply, and after that each move is passed
// on with TURN. A five (or more) wins, a full board draws. MESSAGE and DEBUG
// lines are information, skipped while the turn's time keeps running; any other
// fault loses the game: refusing START (an ERROR line where OK is due), another
// line than a move where a move is due, a taken square, nothing within the
// grace period, or dying. Prints each game with why it ended, the score of the
// first brain with its 95 % interval, how many games each brain lost by a
// fault, and each brain's slowest reply and median search depth. With
// --record, every game's stones (the opening's, then the moves) go to FILE,
// one game a line, for a later look at how it was won or lost.
//
// With --size N (10 to 22; default 20) the game is played on an N x N board, START N
// and openings around its centre (N/2, N/2); with --rule R (the protocol's `INFO rule`
// value, sent after START) it is judged by that rule: a win is what the rule counts
// as one, and in renju black (the opening's first stone) loses on a forbidden square,
// as tournament managers judge it.
//
// With --game MS each brain also has a game clock, as a tournament manager
// keeps one: INFO timeout_match MS at the start, INFO time_left with what is
// left before every move, each reply's time (as the match measures it) taken
// off, and a brain whose clock runs out loses the game.
//
//   kelmo-match [--openings FILE] [--games N] [--turn MS] [--game MS] [--size N] [--rule R]
//               [--memory BYTES] [--jobs J] [--record FILE] A_COMMAND -- B_COMMAND
//
// Openings are lines of `dx,dy` pairs relative to the centre (10,10), black first.
// It is a benchmark: CI never plays it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "brain_process.h"
#include "game_records.h"
#include "openings.h"
#include "referee.h"
#include "referee_rules.h"

namespace {

using kelmo::referee::GRID;
using kelmo::referee::squareText;

constexpr int GRACE_MS = 2000;  // past timeout_turn, a reply this late loses on time

struct Options {
    std::string openings;
    int games = 0;  // 0: every opening, twice
    int turnMs = 1000;
    int gameMs = 0;  // 0: no game clock
    long long memory = 100000000;
    int jobs = 1;
    int size = 20;
    long long ruleValue = -1;  // -1: no INFO rule sent (freestyle)
    std::string record;
    std::vector<std::string> brains[2];
};

enum class Ending { Five, FullBoard, Fault };

struct Outcome {
    bool over = false;
    Ending ending = Ending::Five;
    int winner = -1;  // 0 or 1: index of the brain; -1 a draw
    int faulty = -1;  // with Ending::Fault, the brain whose fault ended the game
    std::string fault;
    int plies = 0;
    double slowestOf[2] = {0, 0};  // each brain's own slowest reply of the game
    int slowestBrain = -1;  // whose reply was the slowest, and at which ply of the game (the opening's excluded)
    int slowestPly = 0;
    std::string slowestInformation;  // what that brain said (MESSAGE or DEBUG) during its slowest reply
    double maxReplyMs() const { return slowestBrain < 0 ? 0 : slowestOf[slowestBrain]; }
    double clockLeftMs[2] = {0, 0};  // with a game clock, what each brain has left (at the end, had)
    std::string lastInformation[2];  // each brain's last MESSAGE or DEBUG line in the game
    std::vector<int> stones;         // the opening's stones, then the moves, in order
    std::vector<int> depths[2];      // each brain's searched depth per reply, where its last words gave one
};

// The depth of the last finished iteration, where a reply's last words report one the way the pro brain
// does ("MESSAGE depth N eval ..."), else -1. A reply with a mate claim or a single answer (depth 1, one
// iteration) stopped its search early and says nothing of how deep the clock lets it go.
int searchedDepth(const std::string& information) {
    const std::string prefix = "MESSAGE depth ";
    if (information.compare(0, prefix.size(), prefix) != 0 || information.find(" eval ") == std::string::npos)
        return -1;
    const int depth = std::atoi(information.c_str() + prefix.size());
    return depth > 1 ? depth : -1;
}

double median(std::vector<int> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

// One game: brain `first` moves first from the opening.
Outcome playGame(const Options& options, const std::vector<int>& opening, int first) {
    Outcome outcome;
    std::vector<int> cells(GRID * GRID, 0);  // 0 empty, else 1 + brain index
    std::vector<int> stones = opening;
    namespace rules = kelmo::referee;
    const rules::Rule rule = rules::ruleFromInfo(options.ruleValue);
    rules::Board board(options.size);
    auto onBoard = [&](int square) { return square % GRID < options.size && square / GRID < options.size; };
    auto judged = [&](int square) { return board.square(square % GRID, square / GRID); };
    // The colour of the stone the next move makes: the opening's first stone is black.
    auto colourToMove = [&] { return stones.size() % 2 == 0 ? rules::Colour::Black : rules::Colour::White; };
    std::string dirs[2];
    kelmo::BrainProcess* brains[2] = {};
    for (int b = 0; b < 2; ++b) {
        char pattern[] = "/tmp/kelmo-match-XXXXXX";
        dirs[b] = mkdtemp(pattern) ? pattern : "";
        brains[b] = new kelmo::BrainProcess(options.brains[b], dirs[b]);
    }
    // Black (the opening's first stone) belongs to the brain that replies second
    // when the opening has an odd count, so that colours alternate as they should.
    int mover = first;
    const int blackBrain = (opening.size() % 2 == 0) ? first : 1 - first;
    for (std::size_t i = 0; i < opening.size(); ++i) {
        cells[opening[i]] = 1 + ((i % 2 == 0) ? blackBrain : 1 - blackBrain);
        board.set(judged(opening[i]), i % 2 == 0 ? rules::Colour::Black : rules::Colour::White);
    }

    auto lose = [&](int brain, const std::string& why) {
        outcome.over = true;
        outcome.ending = Ending::Fault;
        outcome.winner = 1 - brain;
        outcome.faulty = brain;
        outcome.fault = why;
    };
    using kelmo::BrainProcess;
    auto answer = [&](int brain, std::string& line, int timeoutMs) {
        const BrainProcess::ReadResult result = brains[brain]->readAnswer(line, timeoutMs);
        if (!brains[brain]->lastInformation().empty())
            outcome.lastInformation[brain] = brains[brain]->lastInformation();
        return result;
    };
    std::string reply;
    for (int b = 0; b < 2 && !outcome.over; ++b) {
        if (!brains[b]->started()) {
            lose(b, "could not be started");
            break;
        }
        brains[b]->send("START " + std::to_string(options.size), "\n");
        const auto result = answer(b, reply, 10000);
        if (result == BrainProcess::ReadResult::Timeout)
            lose(b, "no OK to START in time");
        else if (result == BrainProcess::ReadResult::Closed)
            lose(b, "closed before OK to START");
        else if (kelmo::isRefusal(reply))
            lose(b, reply);
        else if (reply != "OK")
            lose(b, "not OK to START: " + reply);
        if (outcome.over)
            break;
        if (options.ruleValue >= 0)
            brains[b]->send("INFO rule " + std::to_string(options.ruleValue), "\n");
        brains[b]->send("INFO timeout_turn " + std::to_string(options.turnMs), "\n");
        if (options.gameMs > 0)
            brains[b]->send("INFO timeout_match " + std::to_string(options.gameMs), "\n");
        else
            brains[b]->send("INFO time_left 1000000000", "\n");
        brains[b]->send("INFO max_memory " + std::to_string(options.memory), "\n");
    }
    bool boardSent[2] = {false, false};
    int lastMove = -1;
    double* clockLeft = outcome.clockLeftMs;
    clockLeft[0] = clockLeft[1] = options.gameMs;
    while (!outcome.over) {
        kelmo::BrainProcess& brain = *brains[mover];
        int waitMs = options.turnMs + GRACE_MS;
        if (options.gameMs > 0) {
            brain.send("INFO time_left " + std::to_string(static_cast<long long>(clockLeft[mover])), "\n");
            waitMs = static_cast<int>(std::min<double>(waitMs, clockLeft[mover] + GRACE_MS));
        }
        if (!boardSent[mover]) {
            brain.send("BOARD", "\n");
            for (int square : stones)
                brain.send(squareText(square) + "," + (cells[square] == 1 + mover ? "1" : "2"), "\n");
            brain.send("DONE", "\n");
            boardSent[mover] = true;
        } else {
            brain.send("TURN " + squareText(lastMove), "\n");
        }
        const double start = kelmo::nowMs();
        const auto result = answer(mover, reply, waitMs);
        const double took = kelmo::nowMs() - start;
        if (took > outcome.maxReplyMs()) {
            outcome.slowestBrain = mover;
            outcome.slowestPly = outcome.plies + 1;
            outcome.slowestInformation = brain.lastInformation();
        }
        outcome.slowestOf[mover] = std::max(outcome.slowestOf[mover], took);
        if (const int depth = searchedDepth(brain.lastInformation()); depth > 0)
            outcome.depths[mover].push_back(depth);
        clockLeft[mover] -= took;
        int square;
        if (options.gameMs > 0 && clockLeft[mover] < 0) {
            lose(mover, "out of game time");
        } else if (result != BrainProcess::ReadResult::Line) {
            lose(mover, result == BrainProcess::ReadResult::Timeout ? "no reply in time" : "closed");
        } else if (!kelmo::referee::parseMoveSquare(reply, square) || !onBoard(square)) {
            lose(mover, "not a move: " + reply);
        } else if (cells[square] != 0) {
            lose(mover, "taken square " + reply);
        } else if (const rules::Verdict verdict = rules::judgeMove(board, rule, colourToMove(), judged(square));
                   verdict == rules::Verdict::Forbidden) {
            lose(mover, "forbidden square " + reply);
        } else {
            cells[square] = 1 + mover;
            board.set(judged(square), colourToMove());
            stones.push_back(square);
            ++outcome.plies;
            lastMove = square;
            if (verdict == rules::Verdict::Win) {
                outcome.over = true;
                outcome.ending = Ending::Five;
                outcome.winner = mover;
            } else if (stones.size() == static_cast<std::size_t>(board.squares())) {
                outcome.over = true;
                outcome.ending = Ending::FullBoard;
            }
            mover = 1 - mover;
        }
    }
    outcome.stones = stones;
    for (int b = 0; b < 2; ++b) {
        brains[b]->send("END", "\n");
        int code;
        brains[b]->waitExit(3000, code);
        delete brains[b];
        std::filesystem::remove_all(dirs[b]);
    }
    return outcome;
}

char brainName(int brain) {
    return brain == 0 ? 'A' : 'B';
}

int usage() {
    std::fprintf(stderr,
                 "usage: kelmo-match [--openings FILE] [--games N] [--turn MS] [--game MS] [--memory BYTES] "
                 "[--jobs J] [--size N] [--rule R] "
                 "[--record FILE] A_COMMAND... -- B_COMMAND...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[i + 1];
        if (flag == "--openings")
            options.openings = value;
        else if (flag == "--games")
            options.games = std::atoi(value);
        else if (flag == "--turn")
            options.turnMs = std::atoi(value);
        else if (flag == "--game")
            options.gameMs = std::max(0, std::atoi(value));
        else if (flag == "--memory")
            options.memory = std::atoll(value);
        else if (flag == "--jobs")
            options.jobs = std::max(1, std::atoi(value));
        else if (flag == "--record")
            options.record = value;
        else if (flag == "--size")
            options.size = std::atoi(value);
        else if (flag == "--rule")
            options.ruleValue = std::max(0LL, std::atoll(value));
        else
            return usage();
    }
    int side = 0;
    for (; i < argc; ++i) {
        if (std::string(argv[i]) == "--")
            ++side;
        else if (side < 2)
            options.brains[side].push_back(argv[i]);
    }
    if (options.openings.empty() || options.brains[0].empty() || options.brains[1].empty())
        return usage();
    if (options.size < kelmo::referee::MIN_SIZE || options.size > kelmo::referee::MAX_SIZE) {
        std::fprintf(stderr, "kelmo-match: --size takes %d to %d\n", kelmo::referee::MIN_SIZE, kelmo::referee::MAX_SIZE);
        return 2;
    }
    std::vector<std::vector<int>> openings;
    std::string error;
    if (!kelmo::openings::readFile(options.openings, openings, error)) {
        std::fprintf(stderr, "kelmo-match: %s\n", error.c_str());
        return 2;
    }
    // Openings are offsets from the centre: on a smaller board, from its own centre.
    for (std::vector<int>& opening : openings)
        for (int& square : opening) {
            const int x = square % GRID - kelmo::openings::CENTRE + options.size / 2;
            const int y = square / GRID - kelmo::openings::CENTRE + options.size / 2;
            if (x < 0 || x >= options.size || y < 0 || y >= options.size) {
                std::fprintf(stderr, "kelmo-match: an opening leaves the %d x %d board\n", options.size, options.size);
                return 2;
            }
            square = y * GRID + x;
        }
    int games = static_cast<int>(openings.size()) * 2;
    if (options.games > 0 && options.games < games)
        games = options.games;

    std::FILE* record = nullptr;
    if (!options.record.empty() && !(record = std::fopen(options.record.c_str(), "w"))) {
        std::fprintf(stderr, "kelmo-match: cannot write %s\n", options.record.c_str());
        return 1;
    }
    std::atomic<int> next{0};
    double pointSquares = 0;
    std::mutex printing;
    double points = 0;
    int wins = 0, losses = 0, draws = 0;
    int fives = 0, fullBoards = 0, faults[2] = {0, 0};
    double slowest[2] = {0, 0};
    std::vector<int> depths[2];
    auto worker = [&] {
        for (int g; (g = next++) < games;) {
            const int first = g % 2;
            const Outcome o = playGame(options, openings[g / 2], first);
            std::lock_guard<std::mutex> lock(printing);
            const char* result = o.winner == 0 ? "A wins" : o.winner == 1 ? "B wins" : "draw";
            std::string how = o.ending == Ending::Five        ? "five"
                              : o.ending == Ending::FullBoard ? "full board"
                                                              : std::string("a fault of ") + brainName(o.faulty) +
                                                                    " (" + o.fault + ")";
            std::printf("game %3d opening %3d first %c: %s by %s after %d plies, slowest reply %.0f ms", g + 1,
                        g / 2 + 1, brainName(first), result, how.c_str(), o.plies, o.maxReplyMs());
            if (o.slowestBrain >= 0)
                std::printf(" (%c at ply %d)", brainName(o.slowestBrain), o.slowestPly);
            std::printf("\n");
            // A reply near the turn's end names what the brain was doing, to tell a search that overran from a
            // process the machine held back.
            if (o.slowestBrain >= 0 && o.maxReplyMs() >= options.turnMs * 0.95 && !o.slowestInformation.empty())
                std::printf("    slowest reply's last words: %s\n", o.slowestInformation.c_str());
            if (options.gameMs > 0)
                std::printf("    game clock left: A %.0f ms, B %.0f ms\n", o.clockLeftMs[0], o.clockLeftMs[1]);
            for (int b = 0; b < 2; ++b)
                if (!o.lastInformation[b].empty())
                    std::printf("    %c last said: %s\n", brainName(b), o.lastInformation[b].c_str());
            std::fflush(stdout);
            if (record) {
                std::fprintf(record, "%s\n",
                             kelmo::records::format(g + 1, g / 2 + 1, brainName(first), result, o.stones).c_str());
                std::fflush(record);
            }
            const double gamePoints = o.winner == 0 ? 1.0 : o.winner == 1 ? 0.0 : 0.5;
            pointSquares += gamePoints * gamePoints;
            points += o.winner == 0 ? 1.0 : o.winner == 1 ? 0.0 : 0.5;
            (o.winner == 0 ? wins : o.winner == 1 ? losses : draws)++;
            (o.ending == Ending::Five ? fives : o.ending == Ending::FullBoard ? fullBoards : faults[o.faulty])++;
            for (int b = 0; b < 2; ++b) {
                slowest[b] = std::max(slowest[b], o.slowestOf[b]);
                depths[b].insert(depths[b].end(), o.depths[b].begin(), o.depths[b].end());
            }
        }
    };
    std::vector<std::thread> threads;
    for (int j = 0; j < options.jobs; ++j)
        threads.emplace_back(worker);
    for (auto& t : threads)
        t.join();
    if (record)
        std::fclose(record);
    // The interval treats the games as independent draws of one score per game,
    // draws counting half: 1.96 standard errors of the mean either side.
    const double mean = games ? points / games : 0.0;
    const double variance = games > 1 ? (pointSquares / games - mean * mean) * games / (games - 1) : 0.0;
    const double halfWidth = games ? 1.96 * std::sqrt(std::max(0.0, variance) / games) : 0.0;
    std::printf("A scored %.1f of %d (+%d -%d =%d), %.1f %% (95 %% interval %.1f-%.1f %%)\n", points, games, wins,
                losses, draws, 100.0 * mean, 100.0 * std::max(0.0, mean - halfWidth),
                100.0 * std::min(1.0, mean + halfWidth));
    // Games lost by a fault count in the score like any other: this line keeps
    // a score built on them from passing for strength.
    std::printf("games %d: %d on the board (five %d, full board %d), %d by a fault of A, %d by a fault of B\n", games,
                fives + fullBoards, fives, fullBoards, faults[0], faults[1]);
    // Each brain's worst reply of the match: a game's slowest reply shows one brain's only where it was
    // the slower of the two, and time discipline is read per brain.
    const double turn = options.turnMs > 0 ? static_cast<double>(options.turnMs) : 1.0;
    std::printf("slowest reply: A %.0f ms (%.3f of the turn), B %.0f ms (%.3f of the turn)\n", slowest[0],
                slowest[0] / turn, slowest[1], slowest[1] / turn);
    // How deep each brain's searches went at this time control, where its replies say so.
    std::printf("median depth: A %.1f (%zu replies), B %.1f (%zu replies)\n", median(depths[0]), depths[0].size(),
                median(depths[1]), depths[1].size());
    return 0;
}
