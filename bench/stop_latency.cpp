// kelmo-stop-latency: how soon a brain answers when a GUI cuts its search
// short. Each trial sets up a quiet middle game at an unlimited level, lets the
// search run for a random while (from nothing, which catches the root's threat
// checks, to --max-delay ms) and then asks for the move: by yxstop, by
// Piskvork's "Continue" (INFO timeout_turn 0 during a turn of an hour), or by
// END, where the time runs until the process has exited. Every brain has
// searched once at the level before its trials, so its tables are made; the
// first search of a fresh process, which makes them, is timed on its own (END
// during it). Prints the median and the largest of each over --trials trials
// (at least 100), in milliseconds.
//
//   kelmo-stop-latency [--trials N] [--max-delay MS] [--seed S] -- BRAIN [ARGS...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "brain_process.h"

namespace {

using kelmo::BrainProcess;

// Quiet positions a few moves into a game (x,y,owner; 1 the brain's).
const char* const POSITIONS[] = {
    "10,10,2\n11,11,1\n9,11,2\n",
    "10,10,2\n11,10,1\n10,11,2\n9,9,1\n11,12,2\n",
    "9,9,2\n10,10,1\n11,9,2\n10,8,1\n10,9,2\n12,10,1\n",
    "10,10,2\n9,10,1\n11,11,2\n12,12,1\n10,12,2\n11,9,1\n9,13,2\n",
};

constexpr int REPLY_LIMIT_MS = 60000;  // a brain that never answers fails the run instead of hanging it

struct Figures {
    std::vector<double> ms;
    int failures = 0;
    void add(double took) {
        if (took < 0)
            ++failures;
        else
            ms.push_back(took);
    }
};

void report(const char* what, Figures f) {
    if (f.ms.empty()) {
        std::printf("%-28s no trial succeeded (%d failed)\n", what, f.failures);
        return;
    }
    std::sort(f.ms.begin(), f.ms.end());
    const double median = f.ms.size() % 2 ? f.ms[f.ms.size() / 2]
                                          : (f.ms[f.ms.size() / 2 - 1] + f.ms[f.ms.size() / 2]) / 2;
    std::printf("%-28s trials %zu  median %.2f ms  largest %.2f ms  failed %d\n", what, f.ms.size(), median,
                f.ms.back(), f.failures);
}

bool setUp(BrainProcess& brain, const std::string& level, const char* position) {
    std::string reply;
    if (!brain.send("start 20 20") || brain.readAnswer(reply, REPLY_LIMIT_MS) != BrainProcess::ReadResult::Line ||
        reply != "OK")
        return false;
    return brain.send(level + "board\n" + position + "done");
}

// A search at the level stopped once it has reported an iteration, so that
// the brain's tables are made before the trials.
bool warmUp(BrainProcess& brain, const std::string& level) {
    if (!setUp(brain, level, POSITIONS[0]))
        return false;
    std::string line;
    do {
        if (brain.readLine(line, REPLY_LIMIT_MS) != BrainProcess::ReadResult::Line)
            return false;
    } while (line.rfind("MESSAGE depth ", 0) != 0);
    return brain.send("yxstop") && brain.readAnswer(line, REPLY_LIMIT_MS) == BrainProcess::ReadResult::Line;
}

// One trial of a stop sent on a running brain: milliseconds from the stop to
// the move line, or -1.
double stopTrial(BrainProcess& brain, const std::string& level, const std::string& stop, const char* position,
                 int delayMs) {
    if (!setUp(brain, level, position))
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const double sent = kelmo::nowMs();
    std::string reply;
    if (!brain.send(stop) || brain.readAnswer(reply, REPLY_LIMIT_MS) != BrainProcess::ReadResult::Line)
        return -1;
    const double took = kelmo::nowMs() - sent;
    int x, y;
    char tail;
    return std::sscanf(reply.c_str(), "%d,%d%c", &x, &y, &tail) == 2 ? took : -1;
}

} // namespace

int main(int argc, char** argv) {
    int trials = 100, maxDelay = 300;
    unsigned seed = 12345;
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            command.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--trials" && i + 1 < argc)
            trials = std::max(100, std::atoi(argv[++i]));
        else if (arg == "--max-delay" && i + 1 < argc)
            maxDelay = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned>(std::atoi(argv[++i]));
    }
    if (command.empty()) {
        std::fprintf(stderr, "usage: kelmo-stop-latency [--trials N] [--max-delay MS] [--seed S] -- BRAIN [ARGS...]\n");
        return 2;
    }
    std::mt19937 rng(seed);
    auto delay = [&] { return std::uniform_int_distribution<int>(0, maxDelay)(rng); };
    auto position = [&] { return POSITIONS[std::uniform_int_distribution<int>(0, 3)(rng)]; };
    const std::string unlimited = "INFO timeout_turn -1\n";
    const std::string hourTurn = "INFO timeout_turn 3600000\nINFO time_left 2147483647\n";

    std::printf("brain: %s; %d trials each, stop sent 0-%d ms after the position\n", command[0].c_str(), trials,
                maxDelay);
    Figures yxstop, moveNow, end, firstEnd;
    {
        BrainProcess brain(command);
        if (brain.started() && warmUp(brain, unlimited))
            for (int t = 0; t < trials; ++t)
                yxstop.add(stopTrial(brain, unlimited, "yxstop", position(), delay()));
        if (brain.started() && warmUp(brain, hourTurn))
            for (int t = 0; t < trials; ++t)
                moveNow.add(stopTrial(brain, hourTurn, "INFO timeout_turn 0", position(), delay()));
        brain.send("END");
        brain.finish(REPLY_LIMIT_MS);
    }
    for (int fresh = 0; fresh < 2; ++fresh) {
        Figures& figures = fresh ? firstEnd : end;
        for (int t = 0; t < trials; ++t) {
            BrainProcess brain(command);
            int code = -1;
            if (!brain.started() || (!fresh && !warmUp(brain, unlimited)) || !setUp(brain, unlimited, position())) {
                ++figures.failures;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay()));
            const double sent = kelmo::nowMs();
            // The input stays open: only the brain itself may decide to leave.
            if (!brain.send("END") || !brain.waitExit(REPLY_LIMIT_MS, code, false) || code != 0) {
                ++figures.failures;
                continue;
            }
            figures.ms.push_back(kelmo::nowMs() - sent);
        }
    }
    report("yxstop -> move line", yxstop);
    report("timeout_turn 0 -> move line", moveNow);
    report("END -> process exit", end);
    report("END in a first search", firstEnd);
    return yxstop.failures + moveNow.failures + end.failures + firstEnd.failures == 0 ? 0 : 1;
}
