// The pro brain's loop while a search runs, in-process: input is handed over a
// piece at a time through a stream that blocks like a pipe, and each piece is
// sent only once the output shows the search running (its progress lines), so
// what arrives during a search arrives during it on any machine. Each case
// checks every line besides the MESSAGE lines: exactly one move line for each
// search request, whatever stopped or replaced the search.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "brain/pro_brain.h"
#include "protocol/command_loop.h"
#include "support/protocol_text.h"
#include "support/temp_dir.h"

namespace kelmo {
namespace {

using namespace test;

// A safety net only: a wait that would hang the suite fails the case instead.
constexpr auto HANG = std::chrono::seconds(120);

// Input that blocks the reader until the test feeds more, as a pipe does.
class FedInput : public std::streambuf {
public:
    void feed(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        data += text;
        ready.notify_all();
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        ready.notify_all();
    }

protected:
    int_type underflow() override {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return at < data.size() || closed; });
        if (at >= data.size())
            return traits_type::eof();
        current = data[at++];
        setg(&current, &current, &current + 1);
        return traits_type::to_int_type(current);
    }

private:
    std::mutex mutex;
    std::condition_variable ready;
    std::string data;
    std::size_t at = 0;
    bool closed = false;
    char current = 0;
};

// Output whose lines a test can wait for.
class WatchedOutput : public std::streambuf {
public:
    // Waits for a line after the first `from` lines that meets the test; its
    // index, or -1 if none came in time.
    int waitFor(const std::function<bool(const std::string&)>& test, std::size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex);
        int found = -1;
        grown.wait_for(lock, HANG, [&] {
            for (std::size_t i = from; i < lines.size(); ++i)
                if (test(lines[i])) {
                    found = static_cast<int>(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }

protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof())
            return 0;
        std::lock_guard<std::mutex> lock(mutex);
        if (c == '\n') {
            lines.push_back(partial);
            partial.clear();
            grown.notify_all();
        } else {
            partial += static_cast<char>(c);
        }
        return c;
    }

private:
    std::mutex mutex;
    std::condition_variable grown;
    std::vector<std::string> lines;
    std::string partial;
};

bool isProgress(const std::string& line) { return line.rfind("MESSAGE depth ", 0) == 0; }
bool isMove(const std::string& line) {
    int x, y;
    return parseMove(line, x, y);
}

// The loop on its own thread over a brain with small tables.
class ProLoopTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedChdir chdir{dir.path()};
    ProBrain brain;
    FedInput input;
    WatchedOutput output;
    std::istream in{&input};
    std::ostream out{&output};
    int exitCode = -1;
    std::thread loop;

    void SetUp() override {
        brain.tableBytesCap = 1 << 20;
        loop = std::thread([this] { exitCode = runCommandLoop(in, out, brain); });
    }
    void TearDown() override {
        input.close();
        if (loop.joinable())
            loop.join();
    }

    // Sends a position to search with no clock, and waits until the search
    // has finished an iteration: it is running, and only a stop ends it.
    void startUnlimitedSearch(const std::string& before = "") {
        const std::size_t from = output.count();
        input.feed(before + "INFO timeout_turn -1\nBOARD\n10,10,2\n11,11,1\n9,11,2\nDONE\n");
        ASSERT_GE(output.waitFor(isProgress, from), 0) << "the search never reported an iteration";
    }
    // Ends the session and returns every line but the MESSAGE lines.
    std::vector<std::string> finish(const std::string& last = "END\n") {
        input.feed(last);
        input.close();
        loop.join();
        std::vector<std::string> replies;
        for (const std::string& line : output.all())
            if (line.rfind("MESSAGE ", 0) != 0)
                replies.push_back(line);
        return replies;
    }
};

// "*" stands for a move line, "*3" for three moves on one line.
void expectReplies(const std::vector<std::string>& got, const std::vector<std::string>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (want[i] == "*")
            EXPECT_TRUE(isMove(got[i])) << what << ": '" << got[i] << "'";
        else if (want[i] == "*3")
            EXPECT_TRUE(std::regex_match(got[i], std::regex("\\d+,\\d+ \\d+,\\d+ \\d+,\\d+"))) << what << ": " << got[i];
        else
            EXPECT_EQ(got[i], want[i]) << what;
    }
}

struct StopCase {
    const char* name;
    std::string during;               // sent while the search runs
    std::vector<std::string> replies; // every line but MESSAGE lines, the search's move first
};

class ProLoopStop : public ProLoopTest, public ::testing::WithParamInterface<StopCase> {};

// Each way a search may be ended or replaced while it runs: one move line for
// it, then the replies of what came after, and a stop with no search running
// (sent after each case) adds nothing.
TEST_P(ProLoopStop, EverySearchRequestGetsExactlyOneMoveLine) {
    const StopCase& c = GetParam();
    startUnlimitedSearch();
    input.feed(c.during);
    input.feed("yxstop\n");
    const std::vector<std::string> replies = finish("yxstop\nABOUT\nEND\n");
    std::vector<std::string> want = c.replies;
    want.push_back(PRO_ABOUT_LINE);
    expectReplies(replies, want, c.name);
    EXPECT_EQ(exitCode, 0);
}

const StopCase STOP_CASES[] = {
    {"yxstop", "yxstop\n", {"*"}},
    {"stop", "STOP\n", {"*"}},
    {"move_now", "INFO timeout_turn 0\n", {"*"}},
    // A database query is read and ignored: the search goes on until the stop.
    {"database_query", "yxquerydatabaseall\n10,10\n11,11\ndone\n", {"*"}},
    {"block_lists", "yxblock\n3,3\ndone\nyxblockreset\nyxblockpathreset\n", {"*"}},
    {"other_info", "INFO time_left 5000\nINFO max_node 1000\ninfo show_detail 0\n", {"*"}},
    {"start", "start 20 20\n", {"*", "OK"}},
    {"restart", "RESTART\n", {"*", "OK"}},
    {"yxboard", "yxboard\n5,5,1\n6,6,2\ndone\n", {"*"}},
    {"board", "board\n5,5,1\n6,6,2\ndone\n", {"*", "*"}},
    {"turn", "TURN 3,3\n", {"*", "*"}},
    {"takeback", "TAKEBACK 10,10\n", {"*", "OK"}},
    {"yxnbest", "yxnbest 2\n", {"*", "*"}},
    {"swap2", "SWAP2BOARD\nDONE\n", {"*", "*3"}},
    {"about", "ABOUT\n", {"*", PRO_ABOUT_LINE}},
    {"forbid", "yxshowforbid\n", {"*", NO_FORBIDDEN}},
    {"unknown", "yxbalanceone 0\n", {"*", UNKNOWN}},
};

INSTANTIATE_TEST_SUITE_P(During, ProLoopStop, ::testing::ValuesIn(STOP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The stopped search's move stands on the brain's game; the INFO lines that
// came during it take effect once it is over, "move now" included.
TEST_F(ProLoopTest, InfoDuringASearchTakesEffectAfterIt) {
    startUnlimitedSearch();
    input.feed("INFO time_left 4321\nINFO max_node 777\nINFO max_depth 9\nINFO timeout_turn 0\n");
    ASSERT_GE(output.waitFor(isMove), 0);
    const std::vector<std::string> replies = finish();
    ASSERT_EQ(replies.size(), 1u);
    int x, y;
    ASSERT_TRUE(parseMove(replies[0], x, y));
    EXPECT_EQ(brain.stones().size(), 4u);
    EXPECT_FALSE(brain.squareIsEmpty(proSquareOf(x, y)));
    EXPECT_EQ(brain.timeLeft(), 4321);
    EXPECT_EQ(brain.maxNode(), 777);
    EXPECT_EQ(brain.maxDepth(), 9);
    EXPECT_EQ(brain.timeoutTurn(), 0);
}

// END during a search ends the loop without waiting for the end of input;
// the search still answers once.
TEST_F(ProLoopTest, EndDuringASearchEndsTheLoop) {
    startUnlimitedSearch();
    input.feed("END\n");
    loop.join();
    EXPECT_EQ(exitCode, 0);
    int moves = 0;
    for (const std::string& line : output.all())
        moves += isMove(line);
    EXPECT_EQ(moves, 1);
}

// The end of input during a search is a manager gone: the search answers and
// the loop ends, writing nothing else.
TEST_F(ProLoopTest, EndOfInputDuringASearchEndsTheLoop) {
    startUnlimitedSearch();
    const std::vector<std::string> replies = finish("");
    expectReplies(replies, {"*"}, "end of input");
}

// Yixin-Board's unlimited level is a pair of large numbers; the brain reads
// it as no clock at all, and the stop ends the search.
TEST_F(ProLoopTest, YixinBoardsUnlimitedLevelSearchesUntilStopped) {
    const std::size_t from = output.count();
    input.feed("INFO timeout_match 100000000\nINFO time_left 100000000\nINFO timeout_turn 2000000\nINFO max_node -1\n"
               "start 20 20\nboard\n10,10,2\n11,11,1\n9,11,2\ndone\n");
    ASSERT_GE(output.waitFor(isProgress, from), 0);
    EXPECT_TRUE(brain.unlimited());
    input.feed("yxstop\n");
    expectReplies(finish(), {"OK", "*"}, "unlimited level");
}

// show_detail bit 0: the marks of the root move being searched and of the
// best one, each naming an empty square of the position searched.
TEST_F(ProLoopTest, RealtimeMarksFollowTheSearchWhenAsked) {
    startUnlimitedSearch("info show_detail 1\n");
    ASSERT_GE(output.waitFor([](const std::string& l) { return l.rfind("MESSAGE REALTIME POS ", 0) == 0; }), 0);
    ASSERT_GE(output.waitFor([](const std::string& l) { return l.rfind("MESSAGE REALTIME BEST ", 0) == 0; }), 0);
    input.feed("yxstop\n");
    finish();
    const std::regex mark("MESSAGE REALTIME (REFRESH|(POS|DONE|BEST) (\\d+),(\\d+))");
    for (const std::string& line : output.all()) {
        if (line.rfind("MESSAGE REALTIME", 0) != 0)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, mark)) << line;
        if (m[2].matched) {
            const int square = proSquareOf(std::stoi(m[3]), std::stoi(m[4]));
            for (int taken : {proSquareOf(10, 10), proSquareOf(11, 11), proSquareOf(9, 11)})
                EXPECT_NE(square, taken) << line;
        }
    }
}

} // namespace
} // namespace kelmo
