// The pro brain's command loop. The reader (the caller's thread) never waits on
// a search: each search request runs on a thread of its own, which writes the
// progress lines and the one move line, while the reader goes on taking
// commands. A stop, an INFO line, END or a body the brain has no use for is
// taken at once; any other command first stops the running search and waits
// for its move line, so the brain is only ever touched by one thread at a time
// and every reply comes after the move of the search before it. The two
// threads share the output through one lock, line by line.
#include <atomic>
#include <cstdint>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "alphabeta/pro_search.h"
#include "board/pro_grid.h"
#include "brain/pro_brain.h"
#include "learn/learn.h"
#include "protocol/command_loop.h"
#include "protocol/replies.h"
#include "protocol/scanner.h"
#include "search/stopwatch.h"

namespace kelmo {

namespace {

// Command words, matched in either case.
enum Command {
    C_TURN, C_PLAY, C_INFO, C_START, C_BEGIN, C_END, C_BOARD, C_ABOUT, C_LEARN, C_RESTART, C_TAKEBACK,
    C_RECTSTART, C_YXSTOP, C_STOP, C_YXSHOWINFO, C_YXBOARD, C_YXHASHCLEAR, C_YXSHOWFORBID, C_YXNBEST,
    C_SWAP2BOARD,
    // Bodies ended by DONE that the brain has no use for (a database it does
    // not keep, root moves to leave out, which it does not honour): read and
    // ignored in silence.
    C_QUERY_ALL, C_QUERY_ALL_T, C_QUERY_ONE, C_QUERY_TEXT, C_BLOCK, C_BLOCK_UNDO,
    // Lines with nothing to answer (the resets Yixin-Board sends after each of
    // the brain's moves when its block lists reset by themselves).
    C_BLOCK_RESET, C_BLOCK_PATH_RESET,
    COMMAND_COUNT
};
constexpr const char* COMMANDS[COMMAND_COUNT] = {
    "TURN", "PLAY", "INFO", "START", "BEGIN", "END", "BOARD", "ABOUT", "LEARN", "RESTART", "TAKEBACK",
    "RECTSTART", "YXSTOP", "STOP", "YXSHOWINFO", "YXBOARD", "YXHASHCLEAR", "YXSHOWFORBID", "YXNBEST",
    "SWAP2BOARD", "YXQUERYDATABASEALL", "YXQUERYDATABASEALLT", "YXQUERYDATABASEONE", "YXQUERYDATABASETEXT",
    "YXBLOCK", "YXBLOCKUNDO", "YXBLOCKRESET", "YXBLOCKPATHRESET"};

// INFO keys with a number the brain uses; every other key is accepted and its
// line skipped (thread_num, pondering, caution_factor, ...).
enum InfoKey {
    K_TIME_LEFT, K_TIMEOUT_TURN, K_MAX_MEMORY, K_TIMEOUT_MATCH, K_MAX_NODE, K_MAX_DEPTH, K_HASH_SIZE,
    K_SHOW_DETAIL, K_RULE, KEY_COUNT
};
constexpr const char* INFO_KEYS[KEY_COUNT] = {"TIME_LEFT", "TIMEOUT_TURN", "MAX_MEMORY", "TIMEOUT_MATCH",
                                               "MAX_NODE",  "MAX_DEPTH",    "HASH_SIZE",  "SHOW_DETAIL",
                                               "RULE"};

// The one thread the search may use, and the largest hash size a GUI may
// offer, as the base-2 logarithm of KiB: 1 GiB, the largest power of two a
// max_memory in bytes can carry.
constexpr int MAX_THREADS = 1;
constexpr int MAX_HASH_LOG2_KIB = 20;

// The n-best list's length when the command names none, and the most it gives.
constexpr std::int32_t NBEST_DEFAULT = 3;
constexpr std::int32_t NBEST_MOST = 20;

// show_detail's bit for the board marks a GUI draws while the brain thinks,
// and how long a search runs before they start: a short search would flood
// the GUI with marks it replaces at once.
constexpr std::int32_t DETAIL_REALTIME = 1;
constexpr std::int64_t REALTIME_AFTER_MS = 200;

std::string square(int s) { return moveLine(s, PRO_GRID); }

// One move of an n-best list: "MESSAGE nbest R depth D", then "eval E" or
// "mate in N" / "mated in N" as on a progress line, then "pv" and its line
// (the listed move first).
std::string nbestLine(int rank, const RankedMove& move) {
    std::string line = "MESSAGE nbest ";
    line += std::to_string(rank);
    line += " depth ";
    line += std::to_string(move.depth);
    appendScore(line, move.mateIn, move.score);
    line += " pv";
    appendPv(line, move.pv, move.pvLength, PRO_GRID);
    return line;
}

// The output both threads write to, a whole line at a time.
class Output {
public:
    explicit Output(std::ostream& out) : out(out) {}
    void line(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        out << text << '\n' << std::flush;
    }
    // For the learning room, which writes to a stream itself (only while no
    // search runs, so the lock is only for form's sake).
    template <class F>
    void raw(F&& write) {
        std::lock_guard<std::mutex> lock(mutex);
        write(out);
        out << std::flush;
    }

private:
    std::ostream& out;
    std::mutex mutex;
};

// What a search reports while it runs: a progress line per finished iteration
// and, for a GUI that asked for them, the marks of the best root move and of
// the one being searched.
class SearchReport final : public ProProgress {
public:
    explicit SearchReport(Output& output) : output(output) {}

    // Before each search, on the reader's thread (no search runs).
    void begin(std::int32_t detail) {
        realtime = (detail & DETAIL_REALTIME) != 0;
        previous = -1;
        clock.start();
    }

    void iterationDone(const ProIteration& iteration) override {
        output.line(progressLine(iteration, PRO_GRID));
        if (realtime && iteration.pvLength > 0 && iteration.pv[0] >= 0 && iteration.pv[0] < PRO_SQUARE_NB)
            output.line("MESSAGE REALTIME BEST " + square(iteration.pv[0]));
    }

    void rootMoveStarted(int index, int s) override {
        if (!realtime || clock.elapsed() < REALTIME_AFTER_MS)
            return;
        if (index == 0)
            output.line("MESSAGE REALTIME REFRESH");
        else if (previous >= 0)
            output.line("MESSAGE REALTIME DONE " + square(previous));
        output.line("MESSAGE REALTIME POS " + square(s));
        previous = s;
    }

private:
    Output& output;
    bool realtime = false;
    int previous = -1;
    Stopwatch clock;
};

class ProLoop {
public:
    ProLoop(std::istream& in, std::ostream& out, ProBrain& brain)
        : in(in), tiedTo(in.tie(nullptr)), scanner(in), output(out), brain(brain), report(output) {
        // A stream tied to the output flushes it before every read, from the
        // reader's thread and outside the output's lock, while the search
        // writes: every line is flushed as it is written anyway.
        brain.setStopFlag(&stop);
        brain.setProgress(&report);
    }
    ~ProLoop() {
        finishSearch();
        brain.setProgress(nullptr);
        brain.setStopFlag(nullptr);
        in.tie(tiedTo);
    }
    ProLoop(const ProLoop&) = delete;
    ProLoop& operator=(const ProLoop&) = delete;

    void run();

private:
    // What one command does; false when the loop ends (END, or a fatal mismatch).
    bool command(int word);
    bool info();
    bool start();
    void takeBack();
    void swap2Board();
    void applyInfo(int key, std::int32_t value);

    // Runs the job beside the reader; the job writes the request's one move line.
    template <class Job>
    void launch(Job job);
    // Stops the running search, if any, and waits for its move line; then the
    // INFO lines that came during it take effect.
    void finishSearch();
    bool searching() const { return worker.joinable(); }

    std::istream& in;
    std::ostream* tiedTo;
    InputScanner scanner;
    Output output;
    ProBrain& brain;
    SearchReport report;
    std::atomic<bool> stop{false};
    std::thread worker;
    std::vector<std::pair<int, std::int32_t>> pendingInfo;  // INFO lines read during a search
    std::int32_t showDetail = 0;
};

template <class Job>
void ProLoop::launch(Job job) {
    stop.store(false);
    report.begin(showDetail);
    try {
        worker = std::thread(job);
    } catch (const std::system_error&) {
        // No thread to be had: the search runs here, the reader waits for it.
        job();
    }
}

void ProLoop::finishSearch() {
    if (worker.joinable()) {
        stop.store(true);
        worker.join();
    }
    for (const auto& [key, value] : pendingInfo)
        applyInfo(key, value);
    pendingInfo.clear();
}

void ProLoop::applyInfo(int key, std::int32_t value) {
    switch (key) {
    case K_TIME_LEFT:
        brain.setTimeLeft(value);
        break;
    case K_TIMEOUT_TURN:
        brain.setTimeoutTurn(value);
        break;
    case K_MAX_MEMORY:
        brain.setMaxMemory(value);
        break;
    case K_TIMEOUT_MATCH:
        brain.setTimeoutMatch(value);
        break;
    case K_MAX_NODE:
        brain.setMaxNode(value);
        break;
    case K_MAX_DEPTH:
        brain.setMaxDepth(value);
        break;
    case K_HASH_SIZE:
        brain.setHashSize(value);
        break;
    case K_SHOW_DETAIL:
        showDetail = value;
        break;
    case K_RULE:
        brain.setRule(ruleOfInfo(value).rule);
        break;
    default:
        break;
    }
}

// INFO: false only for a value that is not a number, or a negative memory
// limit. A negative timeout_turn is an unlimited level, a negative node or
// depth cap none. A key alone on its line sets nothing.
bool ProLoop::info() {
    const int key = scanner.readKeyword(INFO_KEYS, KEY_COUNT, true);
    if (key < 0) {
        scanner.skipRestOfLine();
        return true;
    }
    if (scanner.lastTerminator() == '\n')
        return true;
    std::int32_t value;
    if (!scanner.readInt(value) || (key == K_MAX_MEMORY && value < 0))
        return false;
    // A value that names none of the rules is played as the nearest, and said
    // so at once, searching or not: a manager shows MESSAGE lines to whoever
    // runs it.
    if (key == K_RULE && !ruleOfInfo(value).exact)
        output.line("MESSAGE rule " + std::to_string(value) + " is played as " + ruleName(ruleOfInfo(value).rule));
    if (!searching()) {
        applyInfo(key, value);
        return true;
    }
    // A running search keeps the limits it started with; only "move now" reaches it.
    if (key == K_TIMEOUT_TURN && value == 0)
        stop.store(true);
    pendingInfo.push_back({key, value});
    return true;
}

// START n, or START n n as a GUI with rectangular boards in mind sends it.
bool ProLoop::start() {
    std::int32_t size;
    if (!scanner.nextIsDigit() || !scanner.readInt(size))
        return false;
    std::int32_t height = size;
    if (scanner.nextOnLineIsDigit() && !scanner.readInt(height))
        return false;
    if (height != size || !brain.setBoardSize(size)) {
        output.line("ERROR Unsupport size of board, supported sizes are " + std::to_string(ProBrain::MIN_BOARD_SIZE) +
                    " to " + std::to_string(ProBrain::MAX_BOARD_SIZE) + "!");
        return true;
    }
    brain.startGame();
    output.line("OK");
    return true;
}

void ProLoop::takeBack() {
    std::int32_t column, row;
    if (!readColumnRow(scanner, column, row, PRO_GRID) || !brain.onBoard(column, row)) {
        scanner.skipLine();
        output.line("ERROR TAKEBACK needs a square x,y on the board");
        return;
    }
    if (!brain.takeBack(proSquareOf(column, row))) {
        output.line("ERROR No stone to take back at " + std::to_string(column) + "," + std::to_string(row));
        return;
    }
    output.line("OK");
}

void ProLoop::swap2Board() {
    MoveListBody body = readMoveList(scanner, PRO_GRID);
    if (body.error == BodyError::NONE)
        for (int square : body.squares)
            if (!brain.onBoard(proColumnOf(square), proRowOf(square)))
                body.error = BodyError::BAD_LINE;
    if (body.error == BodyError::BAD_LINE) {
        output.line(BAD_BODY_LINE);
        return;
    }
    if (body.error == BodyError::NO_DONE)
        return;  // the input ended inside the body
    const std::size_t n = body.squares.size();
    if (n != 0 && n != 3 && n != 5) {
        output.line("ERROR SWAP2BOARD takes 0, 3 or 5 stones");
        return;
    }
    launch([this, moves = std::move(body.squares)] {
        const Swap2Answer answer = brain.swap2(moves);
        if (answer.swap) {
            output.line("SWAP");
            return;
        }
        std::string line;
        for (int i = 0; i < answer.count; ++i) {
            if (i > 0)
                line += ' ';
            line += square(answer.squares[i]);
        }
        output.line(line);
    });
}

bool ProLoop::command(int word) {
    switch (word) {
    case C_TURN:
    case C_PLAY: {
        finishSearch();
        std::int32_t column, row;
        // A stone on an occupied square would corrupt the game board.
        if (!readColumnRow(scanner, column, row, PRO_GRID) || !brain.onBoard(column, row) ||
            !brain.squareIsEmpty(proSquareOf(column, row)))
            return false;
        launch([this, column, row] { output.line(moveLine(brain.turn(column, row), PRO_GRID)); });
        return true;
    }
    case C_INFO:
        return info();
    case C_START:
        finishSearch();
        return start();
    case C_BEGIN:
        finishSearch();
        launch([this] { output.line(moveLine(brain.begin(), PRO_GRID)); });
        return true;
    case C_END:
        return false;
    case C_BOARD:
    case C_YXBOARD: {
        finishSearch();
        // A rejected body leaves the game as it was: the process ends here.
        BoardBody body = readBoardBody(scanner, PRO_GRID, true);
        // A stone past a smaller board's edge is as bad a line as one past the grid's.
        if (body.error == BodyError::NONE)
            for (const Stone& stone : body.stones)
                if (!brain.onBoard(proColumnOf(stone.square), proRowOf(stone.square)))
                    body.error = BodyError::BAD_LINE;
        if (body.error != BodyError::NONE) {
            output.line(body.error == BodyError::BAD_LINE ? BAD_BODY_LINE : "ERROR 'DONE' or digit expected!");
            return false;
        }
        if (word == C_YXBOARD) {
            brain.setPosition(body.stones);
            return true;
        }
        launch([this, stones = std::move(body.stones)] { output.line(moveLine(brain.setupBoard(stones), PRO_GRID)); });
        return true;
    }
    case C_ABOUT:
        finishSearch();
        output.line(aboutLine(BrainIdentity::Pro));
        return true;
    case C_LEARN: {
        finishSearch();
        std::string directory;
        if (scanner.readWord(directory))
            output.raw([&](std::ostream& out) { learnDirectory(directory, out); });
        return true;
    }
    case C_RESTART:
        finishSearch();
        scanner.skipRestOfLine();
        brain.startGame();
        output.line("OK");
        return true;
    case C_TAKEBACK:
        finishSearch();
        takeBack();
        return true;
    case C_RECTSTART:
        finishSearch();
        scanner.skipRestOfLine();
        output.line("ERROR Rectangular boards are not supported, supported size is " +
                    std::to_string(SUPPORTED_SIZE) + "x" + std::to_string(SUPPORTED_SIZE) + "!");
        return true;
    case C_YXSTOP:
    case C_STOP:
        // With no search running there is nothing to answer.
        scanner.skipRestOfLine();
        stop.store(true);
        return true;
    case C_YXSHOWINFO:
        finishSearch();
        scanner.skipRestOfLine();
        output.line("MESSAGE INFO MAX_THREAD_NUM " + std::to_string(MAX_THREADS));
        output.line("MESSAGE INFO MAX_HASH_SIZE " + std::to_string(MAX_HASH_LOG2_KIB));
        return true;
    case C_YXHASHCLEAR:
        finishSearch();
        scanner.skipRestOfLine();
        brain.clearTables();
        return true;
    case C_YXSHOWFORBID: {
        // Four digits a square, x then y, and a closing dot the GUI reads up to.
        finishSearch();
        scanner.skipRestOfLine();
        std::string text = "FORBID ";
        for (int square : brain.forbiddenSquares()) {
            const int x = proColumnOf(square), y = proRowOf(square);
            text += static_cast<char>('0' + x / 10);
            text += static_cast<char>('0' + x % 10);
            text += static_cast<char>('0' + y / 10);
            text += static_cast<char>('0' + y % 10);
        }
        output.line(text + ".");
        return true;
    }
    case C_YXNBEST: {
        finishSearch();
        std::int32_t n = NBEST_DEFAULT;
        if (scanner.lastTerminator() != '\n') {
            if (scanner.nextOnLineIsDigit() && !scanner.readInt(n))
                return false;
            scanner.skipLine();
        }
        n = n < 1 ? 1 : n > NBEST_MOST ? NBEST_MOST : n;
        launch([this, n] {
            std::vector<RankedMove> ranked;
            const int move = brain.nbest(n, ranked);
            for (std::size_t i = 0; i < ranked.size(); ++i)
                output.line(nbestLine(static_cast<int>(i) + 1, ranked[i]));
            output.line(moveLine(move, PRO_GRID));
        });
        return true;
    }
    case C_SWAP2BOARD:
        finishSearch();
        scanner.skipRestOfLine();
        swap2Board();
        return true;
    case C_QUERY_ALL:
    case C_QUERY_ALL_T:
    case C_QUERY_ONE:
    case C_QUERY_TEXT:
    case C_BLOCK:
    case C_BLOCK_UNDO:
        scanner.skipRestOfLine();
        skipBody(scanner);
        return true;
    case C_BLOCK_RESET:
    case C_BLOCK_PATH_RESET:
        scanner.skipRestOfLine();
        return true;
    default:
        return true;
    }
}

void ProLoop::run() {
    for (;;) {
        const int word = scanner.readKeyword(COMMANDS, COMMAND_COUNT, true);
        if (word < 0) {
            // The manager is gone: the running search answers, and the loop ends.
            if (scanner.atEnd())
                return;
            finishSearch();
            scanner.skipRestOfLine();
            output.line(UNKNOWN_LINE);
            continue;
        }
        if (!command(word)) {
            if (word != C_END) {
                finishSearch();
                output.line(FATAL_LINE);
            }
            return;
        }
    }
}

} // namespace

int runCommandLoop(std::istream& in, std::ostream& out, ProBrain& brain) {
    ProLoop loop(in, out, brain);
    loop.run();
    return 0;
}

} // namespace kelmo
