// ProBrain: keeps the game as a list of stones, turns the manager's limits into
// a turn budget and a table size, and asks ProSearch for each reply. The tables
// are made once, before the first search, and made again only when a changed
// max_memory or timeout_turn asks for another size.
#include "brain/pro_brain.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "alphabeta/evaluation.h"
#include "board/shape_board.h"

#include "errorlog/error_log.h"
#include "search/memory_use.h"
#include "search/stopwatch.h"

namespace kelmo {

std::size_t proTableBytes(std::int64_t budget, std::int32_t timeoutTurn) {
    const std::int64_t turnReach = std::int64_t{std::max(timeoutTurn, 0)} * TABLE_BYTES_PER_TURN_MS;
    const std::int64_t tables = std::min(budget, turnReach);
    constexpr std::int64_t MIB = 1024 * 1024;
    const std::int64_t whole = tables / MIB * MIB;
    return std::max(MIN_TABLE_BYTES, static_cast<std::size_t>(std::max<std::int64_t>(0, whole)));
}

bool unlimitedTime(std::int32_t timeoutTurn, std::int32_t timeoutMatch) {
    return timeoutTurn < 0 || (timeoutTurn == UNLIMITED_PAIR_TURN && timeoutMatch == UNLIMITED_PAIR_MATCH);
}

namespace {

// An n-best list looks at this many more candidates than it lists, so that a
// square the static order put low can still rise into the list.
constexpr int NBEST_EXTRA = 2;
// Nodes for each search of a step that searches several positions when no
// clock and no node cap bound it (an n-best list or a swap2 step at an
// unlimited level): a few seconds each, and a stop ends them sooner.
constexpr std::uint64_t UNLIMITED_PART_NODES = 3000000;
// Third stones a swap2 opening tries, nearest the first two first.
constexpr int SWAP2_THIRD_CANDIDATES = 8;

// The empty square nearest the centre, outside the banned ones where it can be:
// a legal answer whatever went wrong, -1 on a full board.
int nearestEmptyToCentre(const std::array<std::int8_t, PRO_SQUARE_NB>& owner, int centre,
                         std::span<const std::int16_t> banned = {}) {
    std::array<bool, PRO_SQUARE_NB> skip{};
    for (std::int16_t s : banned)
        skip[static_cast<std::size_t>(s)] = true;
    for (int pass = banned.empty() ? 1 : 0; pass < 2; ++pass) {
        int best = -1, bestDistance = PRO_GRID;
        for (int square = 0; square < PRO_SQUARE_NB; ++square) {
            if (owner[static_cast<std::size_t>(square)] != -1 || (pass == 0 && skip[static_cast<std::size_t>(square)]))
                continue;
            const int d = std::max(std::abs(proColumnOf(square) - proColumnOf(centre)), std::abs(proRowOf(square) - proRowOf(centre)));
            if (d < bestDistance) {
                bestDistance = d;
                best = square;
            }
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

} // namespace

ProBrain::ProBrain() {
    // A game never holds more stones than squares: no growth during a game.
    game.reserve(PRO_SQUARE_NB);
    clearGame();
}

ProBrain::~ProBrain() = default;

void ProBrain::clearGame() {
    game.clear();
    brainToMove_ = true;
    // The grid past the board holds a mark of its own: never empty, never a stone.
    for (int square = 0; square < PRO_SQUARE_NB; ++square)
        owner[static_cast<std::size_t>(square)] =
            proColumnOf(square) < boardSize_ && proRowOf(square) < boardSize_ ? -1 : OFF_BOARD;
}

bool ProBrain::setBoardSize(int size) {
    if (size < MIN_BOARD_SIZE || size > MAX_BOARD_SIZE)
        return false;
    if (size != boardSize_) {
        boardSize_ = size;
        if (search)
            search->setBoardSize(size);
    }
    clearGame();
    return true;
}

bool ProBrain::onBoard(int x, int y) const { return x >= 0 && x < boardSize_ && y >= 0 && y < boardSize_; }

int ProBrain::centre() const { return proSquareOf(boardSize_ / 2, boardSize_ / 2); }

void ProBrain::place(int square, int player) {
    game.push_back({square, player});
    owner[static_cast<std::size_t>(square)] = static_cast<std::int8_t>(player);
    brainToMove_ = player == 0;
}

void ProBrain::setRule(Rule rule) {
    rule_ = rule;
    // The rule's class tables are made on their first use, a tenth of a second
    // each: here, between games, rather than inside a turn.
    if (rule != Rule::FREESTYLE) {
        ruleClassTable(rule, 0);
        if (rule == Rule::RENJU)
            ruleClassTable(rule, 1);
    }
    if (search)
        search->setRule(rule);
}

RuleBoard ProBrain::ruleBoard() const {
    int brainStones = 0;
    for (const Stone& stone : game)
        brainStones += stone.player == 1;
    const int opponentStones = static_cast<int>(game.size()) - brainStones;
    // Black moved first: it has a stone more, or as many with the move.
    const int black = brainStones != opponentStones ? (brainStones > opponentStones ? 1 : 0) : (brainToMove_ ? 1 : 0);
    RuleBoard board(boardSize_, rule_, black);
    for (const Stone& stone : game)
        board.place(stone.square, stone.player);
    return board;
}

std::vector<int> ProBrain::forbiddenSquares() const {
    std::vector<int> squares;
    if (rule_ != Rule::RENJU)
        return squares;
    RuleBoard board = ruleBoard();
    for (int square = 0; square < PRO_SQUARE_NB; ++square)
        if (owner[static_cast<std::size_t>(square)] == -1 && board.forbidden(square))
            squares.push_back(square);
    return squares;
}

int ProBrain::ruleMove(std::vector<std::int16_t>& banned) const {
    RuleBoard board = ruleBoard();
    int block = -1;
    bool mustBlock = false;
    for (int square = 0; square < PRO_SQUARE_NB; ++square) {
        if (owner[static_cast<std::size_t>(square)] != -1)
            continue;
        if (board.wins(square, 1))
            return square;
        const bool legal = board.legal(square, 1);
        if (board.wins(square, 0)) {
            mustBlock = true;
            if (legal && block < 0)
                block = square;
        }
        if (!legal)
            banned.push_back(static_cast<std::int16_t>(square));
    }
    // The opponent wins next move unless blocked: the block, when the rule lets
    // the brain play it (two of them lose either way, and one the brain may not
    // play leaves the search a legal square).
    return mustBlock ? block : -1;
}

void ProBrain::startGame() {
    // Cheap: a GUI starts a game before every search and does not send its
    // limits again, and a position met in an earlier game is still the same
    // position for the tables.
    clearGame();
}

int ProBrain::begin() {
    clearGame();
    if (search)
        search->clear();
    return reply();
}

int ProBrain::turn(int x, int y) {
    place(proSquareOf(x, y), 0);
    return reply();
}

int ProBrain::setupBoard(std::span<const Stone> stones) {
    // The limits stay as INFO set them (managers send them before BOARD), and so
    // do the tables: a position met in an earlier game is still the same position.
    clearGame();
    for (const Stone& stone : stones)
        if (owner[static_cast<std::size_t>(stone.square)] < 0)
            place(stone.square, stone.player);
    brainToMove_ = true;
    return reply();
}

void ProBrain::setParams(const ProParams& values) {
    params = values;
    if (search)
        search->setParams(params);
}

void ProBrain::setTimeLeft(std::int32_t value) { timeLeft_ = value < 0 ? 0 : value; }

void ProBrain::setTimeoutTurn(std::int32_t value) { timeoutTurn_ = value; }

void ProBrain::setMaxMemory(std::int32_t value) {
    maxMemory_ = value;
    maxMemoryGiven = true;
}

std::int32_t ProBrain::memoryLimit() const {
    if (maxMemoryGiven || hashKib_ == 0)
        return maxMemory_;
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{hashKib_} * 1024, std::numeric_limits<std::int32_t>::max()));
}

bool ProBrain::takeBack(int square) {
    if (square < 0 || square >= PRO_SQUARE_NB || owner[static_cast<std::size_t>(square)] < 0 ||
        owner[static_cast<std::size_t>(square)] == OFF_BOARD)
        return false;
    game.erase(std::find_if(game.begin(), game.end(), [square](const Stone& s) { return s.square == square; }));
    // Whoever played the stone taken back is to move again.
    brainToMove_ = owner[static_cast<std::size_t>(square)] == 1;
    owner[static_cast<std::size_t>(square)] = -1;
    return true;
}

void ProBrain::setPosition(std::span<const Stone> stones) {
    clearGame();
    for (const Stone& stone : stones)
        if (owner[static_cast<std::size_t>(stone.square)] < 0)
            place(stone.square, stone.player);
    brainToMove_ = true;
}

void ProBrain::clearTables() {
    if (search)
        search->clear();
}

bool ProBrain::squareIsEmpty(int square) const { return owner[static_cast<std::size_t>(square)] < 0; }

void ProBrain::prepareTables() {
    const std::int32_t memory = memoryLimit();
    // An unlimited turn may fill whatever the memory limit allows.
    const std::int32_t turn = unlimited() ? std::numeric_limits<std::int32_t>::max() : timeoutTurn_;
    if (search && memory == sizedForMemory && turn == sizedForTurn)
        return;
    // The budget counts the tables already made as the search's own, so a
    // resize is granted what they hold as well as what is still free.
    const std::int64_t held = search ? static_cast<std::int64_t>(search->tableBytes()) : 0;
    std::size_t bytes = proTableBytes(searchBudget(memory, held), turn);
    if (tableBytesCap != 0)
        bytes = std::min(bytes, tableBytesCap);
    if (!search) {
        search = std::make_unique<ProSearch>(bytes);
        search->setParams(params);
        search->setBoardSize(boardSize_);
        search->setRule(rule_);
    } else if (bytes != tablesAskedFor)
        search->resize(bytes);
    tablesAskedFor = bytes;
    sizedForMemory = memory;
    sizedForTurn = turn;
}

ProLimits ProBrain::searchLimits(std::int64_t spentMs, int remaining, int parts) const {
    ProLimits limits;
    limits.stop = stopFlag;
    limits.maxDepth = maxDepth_;
    if (nodeCap != 0) {
        // Stopped on nodes alone, never on the clock, so that it repeats exactly.
        limits.nodeCap = nodeCap;
        return limits;
    }
    if (maxNode_ > 0)
        limits.nodeCap = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(maxNode_) / static_cast<std::uint64_t>(parts));
    if (unlimited()) {
        if (parts > 1 && limits.nodeCap == 0)
            limits.nodeCap = UNLIMITED_PART_NODES;
        return limits;
    }
    const TurnBudget budget =
        afterSpending(proTurnBudget(timeLeft_, timeoutTurn_, static_cast<int>(game.size()), params.time), spentMs);
    limits.softMs = std::max<std::int64_t>(1, budget.softMs / remaining);
    limits.hardMs = std::max<std::int64_t>(1, budget.hardMs / remaining);
    return limits;
}

ProResult ProBrain::searchFor(const std::vector<Stone>& stones, int side, const ProLimits& limits,
                              ProProgress* sink) {
    return search->search(stones, side, limits, sink);
}

int ProBrain::reply() {
    // The turn's clock starts here, so that sizing the tables is paid from it.
    Stopwatch clock;
    clock.start();
    if (game.size() >= static_cast<std::size_t>(boardSize_ * boardSize_))
        return -1;
    std::vector<std::int16_t> banned;
    if (rule_ != Rule::FREESTYLE) {
        if (const int decided = ruleMove(banned); decided >= 0) {
            last = ProResult{};
            last.square = decided;
            last.last.depth = 1;
            last.last.pvLength = 1;
            last.last.pv[0] = decided;
            place(decided, 1);
            return decided;
        }
    }
    prepareTables();
    last = search->search(game, 1, searchLimits(clock.elapsed(), 1, 1), progress, banned);
    // A win the threat search proves ends the search before any iteration: its
    // line is reported as the search's last word (mate in its length).
    if (progress && last.provenWin)
        progress->iterationDone(last.last);
    int square = last.square;
    // The answer must be playable whatever the search left behind: a stone on a
    // stone loses the game at once.
    if (square < 0 || square >= PRO_SQUARE_NB || owner[static_cast<std::size_t>(square)] >= 0) {
        appendErrorLog("pro search answered no empty square");
        square = nearestEmptyToCentre(owner, centre(), banned);
    } else if (std::find(banned.begin(), banned.end(), square) != banned.end()) {
        // The search answers a banned square only when no other is empty; any
        // other way it is a fault, and a square the rule forbids loses at once.
        const int other = nearestEmptyToCentre(owner, centre(), banned);
        if (std::find(banned.begin(), banned.end(), other) == banned.end()) {
            appendErrorLog("pro search answered a square the rule bans");
            square = other;
        }
    }
    place(square, 1);
    return square;
}

int ProBrain::nbest(int n, std::vector<RankedMove>& ranked) {
    ranked.clear();
    Stopwatch clock;
    clock.start();
    if (game.size() >= static_cast<std::size_t>(boardSize_ * boardSize_))
        return -1;
    prepareTables();
    // The candidates in the evaluation's own order of the squares: every square
    // in play, or on an empty board the squares nearest the centre.
    auto board = std::make_unique<ShapeBoard>();
    board->resize(boardSize_);
    board->setRule(rule_, ruleBoard().black());
    board->setUp(game, 1);
    // Under renju, black's forbidden squares are left out while any other is empty.
    std::vector<std::int16_t> banned;
    if (rule_ != Rule::FREESTYLE)
        ruleMove(banned);
    std::vector<bool> skip(PRO_SQUARE_NB, false);
    if (banned.size() < static_cast<std::size_t>(boardSize_ * boardSize_) - game.size())
        for (std::int16_t s : banned)
            skip[static_cast<std::size_t>(s)] = true;
    std::vector<std::pair<int, int>> byValue;  // (value, square)
    if (board->inPlayCount() > 0) {
        for (std::int16_t s : board->inPlay())
            if (!skip[static_cast<std::size_t>(s)])
                byValue.push_back({moveValue(*board, s), s});
    }
    if (byValue.empty()) {
        for (int s = 0; s < PRO_SQUARE_NB; ++s)
            if (owner[static_cast<std::size_t>(s)] == -1 && !skip[static_cast<std::size_t>(s)])
                byValue.push_back({-std::max(std::abs(proColumnOf(s) - proColumnOf(centre())), std::abs(proRowOf(s) - proRowOf(centre()))), s});
    }
    std::stable_sort(byValue.begin(), byValue.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int count = std::min<int>(static_cast<int>(byValue.size()), std::max(n, 1) + NBEST_EXTRA);
    if (count == 0)
        return -1;

    // Each candidate played and searched from the opponent's side: its score
    // for the brain is the opponent's best, negated.
    std::vector<Stone> child(game);
    for (int i = 0; i < count; ++i) {
        // A stop ends the list; the first candidate is always searched.
        if (i > 0 && stopFlag && stopFlag->load())
            break;
        const int square = byValue[static_cast<std::size_t>(i)].second;
        RankedMove move;
        move.square = square;
        bool five = false;
        for (std::int16_t s : board->squares(1, SHAPE_FIVE))
            five = five || s == square;
        if (five) {
            move.score = SCORE_MATE - 1;
            move.mateIn = 1;
            move.depth = 1;
            move.pvLength = 1;
            move.pv[0] = square;
        } else {
            child.push_back({square, 1});
            const ProResult r = searchFor(child, 0, searchLimits(clock.elapsed(), count - i, count), nullptr);
            child.pop_back();
            move.score = -r.last.score;
            move.mateIn = r.last.mateIn > 0 ? -(r.last.mateIn + 1) : r.last.mateIn < 0 ? -r.last.mateIn + 1 : 0;
            move.depth = r.last.depth + 1;
            move.pv[0] = square;
            move.pvLength = 1 + std::min(r.last.pvLength, MAX_PV - 1);
            for (int k = 1; k < move.pvLength; ++k)
                move.pv[k] = r.last.pv[k - 1];
        }
        ranked.push_back(move);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedMove& a, const RankedMove& b) { return a.score > b.score; });
    if (static_cast<int>(ranked.size()) > n)
        ranked.resize(static_cast<std::size_t>(n));
    place(ranked.front().square, 1);
    return ranked.front().square;
}

Swap2Answer ProBrain::swap2(std::span<const int> moves) {
    Stopwatch clock;
    clock.start();
    Swap2Answer answer;
    // The stones as the search sees them: the side to move's as player 1.
    const int toMove = static_cast<int>(moves.size() % 2);  // 0: black to move
    clearGame();
    for (std::size_t i = 0; i < moves.size(); ++i)
        place(moves[i], static_cast<int>(i % 2) == toMove ? 1 : 0);
    prepareTables();

    if (moves.empty()) {
        // Black at the centre, white beside it diagonally, and the third stone
        // (black's) where the search finds white's position closest to even.
        const int first = centre(), second = proSquareOf(proColumnOf(first) + 1, proRowOf(first) - 1);
        std::vector<int> thirds;
        for (int d = 1; d <= 2 && static_cast<int>(thirds.size()) < SWAP2_THIRD_CANDIDATES; ++d)
            for (int dy = -d; dy <= d; ++dy)
                for (int dx = -d; dx <= d; ++dx) {
                    const int s = proSquareOf(proColumnOf(first) + dx, proRowOf(first) + dy);
                    if (std::max(std::abs(dx), std::abs(dy)) == d && s != second &&
                        static_cast<int>(thirds.size()) < SWAP2_THIRD_CANDIDATES)
                        thirds.push_back(s);
                }
        int bestThird = thirds.front(), bestImbalance = std::numeric_limits<int>::max();
        std::vector<Stone> stones = {{first, 0}, {second, 1}, {-1, 0}};
        const int parts = static_cast<int>(thirds.size());
        for (int i = 0; i < parts; ++i) {
            if (i > 0 && stopFlag && stopFlag->load())
                break;
            stones[2].square = thirds[static_cast<std::size_t>(i)];
            const ProResult r = searchFor(stones, 1, searchLimits(clock.elapsed(), parts - i, parts), nullptr);
            if (std::abs(r.last.score) < bestImbalance) {
                bestImbalance = std::abs(r.last.score);
                bestThird = stones[2].square;
            }
        }
        answer.count = 3;
        answer.squares[0] = first;
        answer.squares[1] = second;
        answer.squares[2] = bestThird;
        for (int k = 0; k < 3; ++k)
            place(answer.squares[k], k % 2 == 0 ? 1 : 0);
        return answer;
    }

    // Three stones (white to move): the side that is better by more than the
    // margin is taken, white's by a stone; near even, white adds its best stone
    // and black's best answer and leaves the choice to the opponent. Five
    // stones (white to move again): black is taken unless white is at least even.
    const bool third = moves.size() == 3;
    const ProResult r = searchFor(game, 1, searchLimits(clock.elapsed(), third ? 2 : 1, third ? 2 : 1), nullptr);
    const int value = r.last.score;
    if (value < (third ? -SWAP2_MARGIN : 0) || r.square < 0) {
        answer.swap = true;
        return answer;
    }
    answer.squares[0] = r.square;
    answer.count = 1;
    place(r.square, 1);
    if (third && value <= SWAP2_MARGIN) {
        const ProResult reply = searchFor(game, 0, searchLimits(clock.elapsed(), 1, 2), nullptr);
        if (reply.square >= 0 && owner[static_cast<std::size_t>(reply.square)] < 0) {
            answer.squares[1] = reply.square;
            answer.count = 2;
            place(reply.square, 0);
        }
    }
    return answer;
}

} // namespace kelmo
