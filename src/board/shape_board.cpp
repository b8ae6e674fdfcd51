// ShapeBoard: compile-time tables (line classes per code, window bytes to code
// parts, shape per four classes, Zobrist keys, reach per square) and the
// incremental play and undo over them.
#include "board/shape_board.h"

#include <array>
#include <vector>

namespace kelmo {

namespace {

// ---- Line classes per code ----

constexpr int cellCount(int code) {
    int n = -1;
    while (code) {
        code >>= 1;
        ++n;
    }
    return n;
}

// Cell i of a code, counted from the code's first cell.
constexpr bool stoneAt(int code, int n, int i) { return (code >> (n - 1 - i)) & 1; }

constexpr bool hasFive(int code, int n) {
    int run = 0;
    for (int i = 0; i < n; ++i) {
        run = stoneAt(code, n, i) ? run + 1 : 0;
        if (run >= 5)
            return true;
    }
    return false;
}

// What a line's empty squares make of it, each with one stone more, and so the
// line's own class: a line is as strong as the best it can become in one move.
struct LineSuccessors {
    int fiveSquares = 0;
    bool openFour = false;  // two of the five squares close the same four stones
    bool anyWinningFour = false, anyFour = false, anyThree = false, anyClosedThree = false;

    constexpr void add(LineClass s) {
        if (s == LINE_FIVE)
            ++fiveSquares;
        anyWinningFour = anyWinningFour || s == LINE_OPEN_FOUR || s == LINE_DOUBLE_FOUR;
        anyFour = anyFour || s == LINE_FOUR;
        anyThree = anyThree || s == LINE_THREE;
        anyClosedThree = anyClosedThree || s == LINE_CLOSED_THREE;
    }

    constexpr LineClass lineClass() const {
        if (fiveSquares >= 2)
            return openFour ? LINE_OPEN_FOUR : LINE_DOUBLE_FOUR;
        if (fiveSquares == 1)
            return LINE_FOUR;
        if (anyWinningFour)
            return LINE_THREE;
        if (anyFour)
            return LINE_CLOSED_THREE;
        if (anyThree)
            return LINE_OPEN_TWO;
        if (anyClosedThree)
            return LINE_TWO;
        return LINE_ONE;
    }
};

constexpr std::array<std::uint8_t, 1024> buildClassTable() {
    std::array<std::uint8_t, 1024> table{};
    // A stone more makes a larger code of the same length, so walking down from
    // the top finds every successor's class already filled in.
    for (int code = 1023; code >= 2; --code) {
        const int n = cellCount(code);
        LineClass c = LINE_DEAD;
        if (n < 5) {
            c = LINE_DEAD;
        } else if (hasFive(code, n)) {
            c = LINE_FIVE;
        } else {
            LineSuccessors next;
            for (int i = 0; i < n; ++i)
                if (!stoneAt(code, n, i))
                    next.add(static_cast<LineClass>(table[code | (1 << (n - 1 - i))]));
            for (int i = 0; i + 6 <= n; ++i)
                if (!stoneAt(code, n, i) && !stoneAt(code, n, i + 5) && stoneAt(code, n, i + 1) &&
                    stoneAt(code, n, i + 2) && stoneAt(code, n, i + 3) && stoneAt(code, n, i + 4))
                    next.openFour = true;
            c = next.lineClass();
        }
        table[code] = c;
    }
    return table;
}

constexpr std::array<std::uint8_t, 1024> CLASS_OF_CODE = buildClassTable();

// ---- Shapes per four classes ----

// Classes below a two do not change a shape: they share index 0.
constexpr int reducedClass(int c) { return c <= LINE_ONE ? 0 : c - LINE_ONE; }
constexpr int REDUCED_NB = LINE_CLASS_NB - LINE_ONE;  // 9

constexpr Shape shapeOfCounts(const int (&n)[LINE_CLASS_NB]) {
    const int fours = n[LINE_FOUR];
    const int threes = n[LINE_THREE];
    if (n[LINE_FIVE])
        return SHAPE_FIVE;
    if (n[LINE_OPEN_FOUR])
        return SHAPE_OPEN_FOUR;
    if (n[LINE_DOUBLE_FOUR] || fours >= 2)
        return SHAPE_FOUR_FOUR;
    if (fours == 1)
        return threes ? SHAPE_FOUR_THREE : SHAPE_FOUR;
    if (threes >= 2)
        return SHAPE_THREE_THREE;
    if (threes == 1)
        return SHAPE_THREE;
    if (n[LINE_OPEN_TWO] >= 2)
        return SHAPE_TWO_TWO;
    if (n[LINE_CLOSED_THREE])
        return SHAPE_CLOSED_THREE;
    if (n[LINE_OPEN_TWO])
        return SHAPE_OPEN_TWO;
    if (n[LINE_TWO])
        return SHAPE_TWO;
    return SHAPE_NONE;
}

constexpr Shape shapeOfClasses(int a, int b, int c, int d) {
    int n[LINE_CLASS_NB] = {};
    ++n[a];
    ++n[b];
    ++n[c];
    ++n[d];
    return shapeOfCounts(n);
}

constexpr int SHAPE_INDEX_NB = REDUCED_NB * REDUCED_NB * REDUCED_NB * REDUCED_NB;

constexpr std::array<std::uint8_t, SHAPE_INDEX_NB> buildShapeTable() {
    std::array<std::uint8_t, SHAPE_INDEX_NB> table{};
    for (int i = 0; i < SHAPE_INDEX_NB; ++i) {
        int r[4] = {i / 729, i / 81 % 9, i / 9 % 9, i % 9};
        int c[4] = {};
        for (int k = 0; k < 4; ++k)
            c[k] = r[k] == 0 ? LINE_ONE : r[k] + LINE_ONE;
        table[i] = shapeOfClasses(c[0], c[1], c[2], c[3]);
    }
    return table;
}

constexpr std::array<std::uint8_t, SHAPE_INDEX_NB> SHAPE_TABLE = buildShapeTable();

// Renju's black may not play a double four (two fours in one line or in two,
// an open four among them) nor a double three, unless the stone makes exactly
// five: such a square has no shape for black, so that neither side's search
// counts on it. (A three whose fours are all forbidden still counts as a
// three here; the root's own test is exact.)
constexpr Shape renjuBlackShape(const int (&n)[LINE_CLASS_NB]) {
    if (n[LINE_FIVE])
        return SHAPE_FIVE;
    const int fours = n[LINE_FOUR] + n[LINE_OPEN_FOUR] + 2 * n[LINE_DOUBLE_FOUR];
    if (fours >= 2 || n[LINE_THREE] >= 2)
        return SHAPE_NONE;
    return shapeOfCounts(n);
}

constexpr std::array<std::uint8_t, SHAPE_INDEX_NB> buildRenjuBlackShapeTable() {
    std::array<std::uint8_t, SHAPE_INDEX_NB> table{};
    for (int i = 0; i < SHAPE_INDEX_NB; ++i) {
        const int r[4] = {i / 729, i / 81 % 9, i / 9 % 9, i % 9};
        int n[LINE_CLASS_NB] = {};
        for (int k = 0; k < 4; ++k)
            ++n[r[k] == 0 ? LINE_ONE : r[k] + LINE_ONE];
        table[i] = renjuBlackShape(n);
    }
    return table;
}

constexpr std::array<std::uint8_t, SHAPE_INDEX_NB> RENJU_BLACK_SHAPE_TABLE = buildRenjuBlackShapeTable();

// A square's four reduced classes as one index into SHAPE_TABLE, direction 0
// the most significant; kept per square and player as the classes change.
constexpr int CLASS_KEY_WEIGHT[DIRECTION_NB] = {729, 81, 9, 1};

// The multiset of a class key's four reduced classes, numbered in the order
// of their sorted digits (0 for four zeros).
constexpr std::array<std::int16_t, CLASS_KEY_NB> buildPatternTable() {
    std::array<int, CLASS_KEY_NB> sortedKey{};
    std::array<std::int16_t, CLASS_KEY_NB> byKey{};
    for (int i = 0; i < CLASS_KEY_NB; ++i) {
        int r[4] = {i / 729, i / 81 % 9, i / 9 % 9, i % 9};
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (r[b] < r[a]) {
                    const int t = r[a];
                    r[a] = r[b];
                    r[b] = t;
                }
        sortedKey[i] = r[0] * 729 + r[1] * 81 + r[2] * 9 + r[3];
    }
    // Sorted keys in increasing order are numbered 0, 1, ...: the key of four zeros is the first.
    std::array<std::int16_t, CLASS_KEY_NB> number{};
    int next = 0;
    for (int k = 0; k < CLASS_KEY_NB; ++k)
        if (sortedKey[k] == k)
            number[k] = static_cast<std::int16_t>(next++);
    for (int i = 0; i < CLASS_KEY_NB; ++i)
        byKey[i] = number[sortedKey[i]];
    return byKey;
}

constexpr std::array<std::int16_t, CLASS_KEY_NB> PATTERN_OF_KEY = buildPatternTable();
static_assert(PATTERN_OF_KEY[CLASS_KEY_NB - 1] == PATTERN_NB - 1 && PATTERN_OF_KEY[0] == 0);


// Values per class and extra values per shape for squareValue: a combination
// that wins by force is worth more than its lines.
constexpr int CLASS_VALUE[LINE_CLASS_NB] = {0, 1, 4, 12, 12, 60, 70, 1000, 1000, 10000};
constexpr int SHAPE_BONUS[SHAPE_NB] = {0, 0, 0, 0, 8, 0, 300, 0, 600, 1000, 0, 0};

// For pairValue, per player and SquareInfo::classes byte (both players' classes in one line): twice the
// player's class value plus the opponent's, so that a square's four lines cost four look-ups, not eight.
constexpr std::array<std::array<int, 256>, PLAYER_NB> buildPairClassValues() {
    std::array<std::array<int, 256>, PLAYER_NB> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const int low = byte & 15, high = byte >> 4;
        const int lowValue = low < LINE_CLASS_NB ? CLASS_VALUE[low] : 0;
        const int highValue = high < LINE_CLASS_NB ? CLASS_VALUE[high] : 0;
        table[0][byte] = 2 * lowValue + highValue;
        table[1][byte] = 2 * highValue + lowValue;
    }
    return table;
}

constexpr std::array<std::array<int, 256>, PLAYER_NB> PAIR_CLASS_VALUE = buildPairClassValues();

// ---- Window bytes to code parts ----

// A window field: 0 empty, 1 player 0's stone, 2 player 1's, 3 off the board.
constexpr int OFF_BOARD = 3;

constexpr bool goesOn(int field, int player) { return field == 0 || field == player + 1; }

struct WindowParts {
    // Low side: the code's start (leading 1, the kept cells farthest first, the
    // square's own 1). High side: the kept cells' count and bits, nearest first.
    std::uint16_t lowStart[256][PLAYER_NB];
    std::uint8_t highLength[256][PLAYER_NB];
    std::uint8_t highBits[256][PLAYER_NB];
};

constexpr WindowParts buildWindowParts() {
    WindowParts w{};
    for (int byte = 0; byte < 256; ++byte)
        for (int p = 0; p < PLAYER_NB; ++p) {
            int kept = 0;
            while (kept < 4 && goesOn((byte >> (2 * kept)) & 3, p))
                ++kept;
            int start = 1;
            for (int k = kept; k >= 1; --k)
                start = start * 2 + (((byte >> (2 * (k - 1))) & 3) != 0);
            w.lowStart[byte][p] = static_cast<std::uint16_t>(start * 2 + 1);
            int bits = 0;
            for (int k = 1; k <= kept; ++k)
                bits = bits * 2 + (((byte >> (2 * (k - 1))) & 3) != 0);
            w.highLength[byte][p] = static_cast<std::uint8_t>(kept);
            w.highBits[byte][p] = static_cast<std::uint8_t>(bits);
        }
    return w;
}

constexpr WindowParts WINDOW_PARTS = buildWindowParts();

constexpr int codeOfWindow(unsigned window, int player) {
    const unsigned low = window & 0xFF, high = window >> 8;
    return WINDOW_PARTS.lowStart[low][player] << WINDOW_PARTS.highLength[high][player] |
           WINDOW_PARTS.highBits[high][player];
}

// Both players' classes of every window, packed as SquareInfo keeps them: one
// look-up per changed window in place of a code and a class per player, and
// an unchanged byte tells at once that neither player's line changed.
constexpr std::array<std::uint8_t, 65536> buildWindowClasses() {
    std::array<std::uint8_t, 65536> table{};
    for (unsigned window = 0; window < 65536; ++window)
        table[window] = static_cast<std::uint8_t>(CLASS_OF_CODE[codeOfWindow(window, 0)] |
                                                  CLASS_OF_CODE[codeOfWindow(window, 1)] << 4);
    return table;
}

constexpr std::array<std::uint8_t, 65536> WINDOW_CLASSES = buildWindowClasses();
static_assert(LINE_CLASS_NB <= 16, "a class takes four bits of SquareInfo::classes");

// ---- Line classes under a rule ----
//
// Five cells a side: a five through the square lies within four of it, and
// the cells just past its ends, which tell an overline or a caro five closed at
// both ends, within five. The classes follow the same recursion as freestyle's
// (what one more stone makes), with the rule's own five and only the rows
// through the square counted.

enum class FiveKind { FIVE_OR_MORE, EXACTLY_FIVE, EXACTLY_FIVE_NOT_CLOSED };

// One player's view of a line: cell 5 is the square (the player's stone).
enum LineCell : std::uint8_t { OWN, OPEN, THEIRS, EDGE };
constexpr int LINE_CELLS = 11;
constexpr int MIDDLE = 5;

struct RuleClassifier {
    FiveKind kind;
    std::vector<std::uint8_t> memo = std::vector<std::uint8_t>(std::size_t{1} << 20, 0xFF);

    static unsigned keyOf(const std::uint8_t (&cells)[LINE_CELLS]) {
        unsigned key = 0;
        for (int i = 0; i < LINE_CELLS; ++i)
            if (i != MIDDLE)
                key = key << 2 | cells[i];
        return key;
    }

    // The row through the square, cells lo..hi, wins under the rule.
    bool five(const std::uint8_t (&cells)[LINE_CELLS]) const {
        int lo = MIDDLE, hi = MIDDLE;
        while (lo > 0 && cells[lo - 1] == OWN)
            --lo;
        while (hi < LINE_CELLS - 1 && cells[hi + 1] == OWN)
            ++hi;
        const int length = hi - lo + 1;
        if (kind == FiveKind::FIVE_OR_MORE)
            return length >= 5;
        if (length != 5)  // a row reaching the last cell has six at least
            return false;
        return kind == FiveKind::EXACTLY_FIVE || !(cells[lo - 1] == THEIRS && cells[hi + 1] == THEIRS);
    }

    // Some five through the square could still be made: five cells in a row
    // with no stone of the opponent's nor the edge, and ends the rule allows.
    bool fits(const std::uint8_t (&cells)[LINE_CELLS]) const {
        for (int start = MIDDLE - 4; start <= MIDDLE; ++start) {
            bool free = true;
            for (int i = start; i < start + 5; ++i)
                free = free && (cells[i] == OWN || cells[i] == OPEN);
            if (!free)
                continue;
            const std::uint8_t before = cells[start - 1], after = cells[start + 5];
            if (kind == FiveKind::FIVE_OR_MORE)
                return true;
            if (before == OWN || after == OWN)
                continue;
            if (kind == FiveKind::EXACTLY_FIVE_NOT_CLOSED && before == THEIRS && after == THEIRS)
                continue;
            return true;
        }
        return false;
    }

    LineClass classify(std::uint8_t (&cells)[LINE_CELLS]) {
        const unsigned key = keyOf(cells);
        if (memo[key] != 0xFF)
            return static_cast<LineClass>(memo[key]);
        LineClass c;
        if (five(cells)) {
            c = LINE_FIVE;
        } else if (!fits(cells)) {
            c = LINE_DEAD;
        } else {
            int completions[8];
            LineSuccessors next;
            for (int t = MIDDLE - 4; t <= MIDDLE + 4; ++t) {
                if (cells[t] != OPEN)
                    continue;
                cells[t] = OWN;
                const LineClass s = classify(cells);
                cells[t] = OPEN;
                if (s == LINE_FIVE)
                    completions[next.fiveSquares] = t;
                next.add(s);
            }
            // Two completions five apart close the same four stones: .XXXX.
            for (int i = 0; i < next.fiveSquares; ++i)
                for (int j = i + 1; j < next.fiveSquares; ++j)
                    next.openFour = next.openFour || completions[j] - completions[i] == 5;
            c = next.lineClass();
        }
        memo[key] = static_cast<std::uint8_t>(c);
        return c;
    }

    // The class of a window (16 bits, then the outer cells' 4) for a player.
    LineClass classOfWindow(unsigned index, int player) {
        std::uint8_t cells[LINE_CELLS];
        cells[MIDDLE] = OWN;
        for (int side = 0; side < 2; ++side) {
            std::uint8_t blocked = OPEN;  // once a side meets the opponent or the edge, it ends there
            for (int k = 1; k <= 5; ++k) {
                const unsigned field = k <= 4 ? index >> (8 * side + 2 * (k - 1)) & 3 : index >> (16 + 2 * side) & 3;
                std::uint8_t cell = field == 0 ? OPEN : field == 3 ? EDGE : field == unsigned(player + 1) ? OWN : THEIRS;
                if (blocked != OPEN)
                    cell = blocked;
                else if (cell == THEIRS || cell == EDGE)
                    blocked = cell;
                cells[side == 0 ? MIDDLE - k : MIDDLE + k] = cell;
            }
        }
        return classify(cells);
    }
};

std::vector<std::uint8_t> buildRuleClasses(FiveKind player0, FiveKind player1) {
    RuleClassifier classifiers[PLAYER_NB] = {{player0}, {player1}};
    std::vector<std::uint8_t> table(std::size_t{1} << 20);
    for (unsigned index = 0; index < table.size(); ++index)
        table[index] = static_cast<std::uint8_t>(classifiers[0].classOfWindow(index, 0) |
                                                 classifiers[1].classOfWindow(index, 1) << 4);
    return table;
}

// ---- Geometry ----

constexpr int DX[DIRECTION_NB] = {1, 0, 1, -1};
constexpr int DY[DIRECTION_NB] = {0, 1, 1, 1};

constexpr bool onBoard(int x, int y) { return x >= 0 && x < PRO_GRID && y >= 0 && y < PRO_GRID; }

// Cells on the board, up to four, from a square along a direction: towards
// larger square indices (high) and towards smaller (low).
struct Reach {
    std::uint8_t high[PRO_SQUARE_NB][DIRECTION_NB];
    std::uint8_t low[PRO_SQUARE_NB][DIRECTION_NB];
};

constexpr Reach buildReach() {
    Reach r{};
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        for (int d = 0; d < DIRECTION_NB; ++d) {
            int h = 0, l = 0;
            while (h < 4 && onBoard(proColumnOf(s) + (h + 1) * DX[d], proRowOf(s) + (h + 1) * DY[d]))
                ++h;
            while (l < 4 && onBoard(proColumnOf(s) - (l + 1) * DX[d], proRowOf(s) - (l + 1) * DY[d]))
                ++l;
            r.high[s][d] = static_cast<std::uint8_t>(h);
            r.low[s][d] = static_cast<std::uint8_t>(l);
        }
    return r;
}

constexpr Reach REACH = buildReach();

// Whether the grid reaches five cells from a square along a direction: bit 0
// towards smaller square indices, bit 1 towards larger.
constexpr std::array<std::array<std::uint8_t, DIRECTION_NB>, PRO_SQUARE_NB> buildReachFive() {
    std::array<std::array<std::uint8_t, DIRECTION_NB>, PRO_SQUARE_NB> r{};
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        for (int d = 0; d < DIRECTION_NB; ++d)
            r[s][d] = static_cast<std::uint8_t>(onBoard(proColumnOf(s) - 5 * DX[d], proRowOf(s) - 5 * DY[d]) |
                                                onBoard(proColumnOf(s) + 5 * DX[d], proRowOf(s) + 5 * DY[d]) << 1);
    return r;
}

constexpr auto REACH_FIVE = buildReachFive();

// The empty board's window of a square: off-board fields marked.
constexpr std::uint16_t emptyWindow(int s, int d) {
    unsigned w = 0;
    for (int k = REACH.low[s][d] + 1; k <= 4; ++k)
        w |= OFF_BOARD << (2 * (k - 1));
    for (int k = REACH.high[s][d] + 1; k <= 4; ++k)
        w |= OFF_BOARD << (8 + 2 * (k - 1));
    return static_cast<std::uint16_t>(w);
}

// ---- Zobrist keys ----

constexpr std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Zobrist {
    std::uint64_t stone[PLAYER_NB][PRO_SQUARE_NB];
    std::uint64_t side;
};

// The keys of the 20 x 20 corner come first, row by row, then the side's, then
// those of the squares past it: a 20 x 20 position keeps the key it had before
// the grid grew, so that recorded searches stay comparable.
constexpr int FIRST_KEYED = 20;

constexpr Zobrist buildZobrist() {
    Zobrist z{};
    std::uint64_t state = 0x4B454C4D4F2D5052ull;
    for (int p = 0; p < PLAYER_NB; ++p)
        for (int y = 0; y < FIRST_KEYED; ++y)
            for (int x = 0; x < FIRST_KEYED; ++x)
                z.stone[p][proSquareOf(x, y)] = splitmix64(state);
    z.side = splitmix64(state);
    for (int p = 0; p < PLAYER_NB; ++p)
        for (int s = 0; s < PRO_SQUARE_NB; ++s)
            if (proColumnOf(s) >= FIRST_KEYED || proRowOf(s) >= FIRST_KEYED)
                z.stone[p][s] = splitmix64(state);
    return z;
}

constexpr Zobrist ZOBRIST = buildZobrist();

} // namespace

const std::uint8_t* ruleClassTable(Rule rule, int black) {
    using K = FiveKind;
    switch (rule) {
    case Rule::FREESTYLE:
        return WINDOW_CLASSES.data();
    case Rule::STANDARD: {
        static const std::vector<std::uint8_t> table = buildRuleClasses(K::EXACTLY_FIVE, K::EXACTLY_FIVE);
        return table.data();
    }
    case Rule::CARO: {
        static const std::vector<std::uint8_t> table =
            buildRuleClasses(K::EXACTLY_FIVE_NOT_CLOSED, K::EXACTLY_FIVE_NOT_CLOSED);
        return table.data();
    }
    case Rule::RENJU:
        if (black == 0) {
            static const std::vector<std::uint8_t> table = buildRuleClasses(K::EXACTLY_FIVE, K::FIVE_OR_MORE);
            return table.data();
        } else {
            static const std::vector<std::uint8_t> table = buildRuleClasses(K::FIVE_OR_MORE, K::EXACTLY_FIVE);
            return table.data();
        }
    }
    return WINDOW_CLASSES.data();
}

Shape combineClasses(LineClass a, LineClass b, LineClass c, LineClass d) { return shapeOfClasses(a, b, c, d); }

LineClass classOfCode(int code) {
    return code >= 2 && code < 1024 ? static_cast<LineClass>(CLASS_OF_CODE[code]) : LINE_DEAD;
}

ShapeBoard::ShapeBoard()
    : classTable_(WINDOW_CLASSES.data()), shapeTable_{SHAPE_TABLE.data(), SHAPE_TABLE.data()},
      patternValues_(nullptr) {
    clear();
}

void ShapeBoard::setRule(Rule rule, int black) {
    rule_ = rule;
    black_ = black ? 1 : 0;
    classTable_ = ruleClassTable(rule, black_);
    for (int p = 0; p < PLAYER_NB; ++p)
        shapeTable_[p] = rule == Rule::RENJU && p == black_ ? RENJU_BLACK_SHAPE_TABLE.data() : SHAPE_TABLE.data();
    clear();
}

bool ShapeBoard::fiveWith(int square, int other, int player, int direction) const {
    const int x = proColumnOf(square), y = proRowOf(square);
    const int dx = DX[direction], dy = DY[direction];
    auto own = [&](int k) {
        const int cx = x + k * dx, cy = y + k * dy;
        if (!onBoard(cx, cy))
            return false;
        const int s = proSquareOf(cx, cy);
        return s == other || s == square || cell_[s] == player;
    };
    int back = 0, ahead = 0;
    while (own(-(back + 1)))
        ++back;
    while (own(ahead + 1))
        ++ahead;
    const int length = back + ahead + 1;
    const bool exact = rule_ == Rule::STANDARD || rule_ == Rule::CARO || (rule_ == Rule::RENJU && player == black_);
    if (!exact)
        return length >= 5;
    if (length != 5)
        return false;
    if (rule_ != Rule::CARO)
        return true;
    // Caro: the opponent's stones at both ends close the five; the edge does not.
    auto theirs = [&](int k) {
        const int cx = x + k * dx, cy = y + k * dy;
        return onBoard(cx, cy) && cell_[proSquareOf(cx, cy)] == 1 - player;
    };
    return !(theirs(-(back + 1)) && theirs(ahead + 1));
}

int patternOfKey(int classKey) { return PATTERN_OF_KEY[classKey]; }

void ShapeBoard::setPatternValues(const PatternValue* values) {
    patternValues_ = values;
    sumPatterns();
}

void ShapeBoard::sumPatterns() {
    for (int p = 0; p < PLAYER_NB; ++p) {
        patternSum_[p][0] = patternSum_[p][1] = 0;
        for (int s = 0; s < PRO_SQUARE_NB && patternValues_; ++s)
            if (cell_[s] == EMPTY_CELL) {
                const PatternValue& v = patternValues_[info_[s].classKey[p]];
                patternSum_[p][0] += v.own;
                patternSum_[p][1] += v.opponent;
            }
    }
}

bool ShapeBoard::forbiddenForBlack(int square) const {
    if (rule_ != Rule::RENJU || cell_[square] != EMPTY_CELL)
        return false;
    // Black's own table drops exactly the double fours and double threes.
    const int key = info_[square].classKey[black_];
    return RENJU_BLACK_SHAPE_TABLE[key] == SHAPE_NONE && SHAPE_TABLE[key] != SHAPE_NONE;
}

void ShapeBoard::resize(int size) {
    size_ = size < MIN_SIZE ? MIN_SIZE : size > PRO_GRID ? PRO_GRID : size;
    clear();
}

void ShapeBoard::clear() {
    const bool whole = size_ == PRO_GRID;
    for (int s = 0; s < PRO_SQUARE_NB; ++s) {
        const int x = proColumnOf(s), y = proRowOf(s);
        cell_[s] = onBoard(x, y) ? EMPTY_CELL : WALL_CELL;
        near_[s] = 0;
        inPlayIndex_[s] = -1;
        for (int d = 0; d < DIRECTION_NB; ++d) {
            // Five away, only under a rule: freestyle's table has no bits for them.
            unsigned outer = 0;
            if (rule_ != Rule::FREESTYLE) {
                if (!onBoard(x - 5 * DX[d], y - 5 * DY[d]))
                    outer |= OFF_BOARD;
                if (!onBoard(x + 5 * DX[d], y + 5 * DY[d]))
                    outer |= OFF_BOARD << 2;
            }
            outer_[s][d] = static_cast<std::uint8_t>(outer);
            if (whole) {
                info_[s].window[d] = emptyWindow(s, d);
                continue;
            }
            // A smaller board: the wall beyond it counts as the edge.
            unsigned w = 0;
            for (int k = 1; k <= 4; ++k) {
                if (!onBoard(x - k * DX[d], y - k * DY[d]))
                    w |= OFF_BOARD << (2 * (k - 1));
                if (!onBoard(x + k * DX[d], y + k * DY[d]))
                    w |= OFF_BOARD << (8 + 2 * (k - 1));
            }
            info_[s].window[d] = static_cast<std::uint16_t>(w);
        }
        for (int p = 0; p < PLAYER_NB; ++p) {
            info_[s].shape[p] = SHAPE_NONE;
            shapeIndex_[p][s] = static_cast<std::int16_t>(s);
            shapeList_[p][SHAPE_NONE][s] = static_cast<std::int16_t>(s);
        }
    }
    for (int p = 0; p < PLAYER_NB; ++p) {
        for (int sh = 0; sh < SHAPE_NB; ++sh)
            shapeCount_[p][sh] = 0;
        shapeCount_[p][SHAPE_NONE] = PRO_SQUARE_NB;
    }
    inPlayCount_ = 0;
    savedCount_ = 0;
    historyLength_ = 0;
    side_ = 0;
    stones_ = 0;
    key_ = 0;
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        if (cell_[s] == EMPTY_CELL)
            refreshAll(s);
    sumPatterns();
}

void ShapeBoard::setUp(std::span<const Stone> stones, int sideToMove) {
    clear();
    int last[PRO_SQUARE_NB];
    for (int& i : last)
        i = -1;
    for (std::size_t i = 0; i < stones.size(); ++i)
        if (stones[i].square >= 0 && stones[i].square < PRO_SQUARE_NB)
            last[stones[i].square] = static_cast<int>(i);
    for (std::size_t i = 0; i < stones.size(); ++i) {
        const int s = stones[i].square;
        if (s < 0 || s >= PRO_SQUARE_NB || last[s] != static_cast<int>(i) || cell_[s] == WALL_CELL ||
            historyLength_ >= MAX_HISTORY)
            continue;
        if (rule_ == Rule::FREESTYLE)
            placeStone<false>(s, stones[i].player ? 1 : 0);
        else
            placeStone<true>(s, stones[i].player ? 1 : 0);
        history_[historyLength_++] = static_cast<std::int16_t>(s);
    }
    side_ = sideToMove ? 1 : 0;
    if (side_)
        key_ ^= ZOBRIST.side;
}

void ShapeBoard::play(int square) {
    if (rule_ == Rule::FREESTYLE)
        placeStone<false>(square, side_);
    else
        placeStone<true>(square, side_);
    history_[historyLength_++] = static_cast<std::int16_t>(square);
    side_ ^= 1;
    key_ ^= ZOBRIST.side;
}

std::uint64_t ShapeBoard::keyAfter(int square) const { return key_ ^ ZOBRIST.stone[side_][square] ^ ZOBRIST.side; }

void ShapeBoard::playNull() {
    history_[historyLength_++] = NULL_MOVE;
    side_ ^= 1;
    key_ ^= ZOBRIST.side;
}

void ShapeBoard::undo() {
    const int square = history_[--historyLength_];
    if (square == NULL_MOVE) {
        side_ ^= 1;
        key_ ^= ZOBRIST.side;
        return;
    }
    const int player = cell_[square];
    removeStone(square);
    if (side_ != player) {
        side_ = player;
        key_ ^= ZOBRIST.side;
    }
}

int ShapeBoard::countAtLeast(int player, Shape shape) const {
    int n = 0;
    for (int sh = shape > SHAPE_NONE ? shape : SHAPE_NONE + 1; sh < SHAPE_NB; ++sh)
        n += shapeCount_[player][sh];
    return n;
}

int ShapeBoard::squareValue(int square, int player) const {
    if (cell_[square] != EMPTY_CELL)
        return 0;
    int v = SHAPE_BONUS[info_[square].shape[player]];
    for (int d = 0; d < DIRECTION_NB; ++d)
        v += CLASS_VALUE[lineClass(square, player, d)];
    return v;
}

int ShapeBoard::pairValue(int square, int player) const {
    if (cell_[square] != EMPTY_CELL)
        return 0;
    const SquareInfo& info = info_[square];
    const std::array<int, 256>& values = PAIR_CLASS_VALUE[player];
    return 2 * SHAPE_BONUS[info.shape[player]] + SHAPE_BONUS[info.shape[1 - player]] + values[info.classes[0]] +
           values[info.classes[1]] + values[info.classes[2]] + values[info.classes[3]];
}

inline void ShapeBoard::setShape(int square, int player, Shape shape) {
    const int old = info_[square].shape[player];
    if (old == shape)
        return;
    info_[square].shape[player] = shape;
    // Every square stands in the list of its shape, the unlisted shapes' too: the same steps whatever the
    // shapes, with no branch on them (this runs for nearly every line a stone changes).
    const int index = shapeIndex_[player][square];
    const int moved = shapeList_[player][old][--shapeCount_[player][old]];
    shapeList_[player][old][index] = static_cast<std::int16_t>(moved);
    shapeIndex_[player][moved] = static_cast<std::int16_t>(index);
    const int at = shapeCount_[player][shape]++;
    shapeList_[player][shape][at] = static_cast<std::int16_t>(square);
    shapeIndex_[player][square] = static_cast<std::int16_t>(at);
}

template <bool Far>
inline void ShapeBoard::reclass(int square, int player, int d, int before, int after) {
    SquareInfo& info = info_[square];
    const int oldKey = info.classKey[player];
    info.classKey[player] = static_cast<std::uint16_t>(
        oldKey + (reducedClass(after) - reducedClass(before)) * CLASS_KEY_WEIGHT[d]);
    // Without values (the threat searches' boards, and the evaluation without them) the sums stay 0 and
    // cost no lookups: this runs for every line a stone changes.
    if (patternValues_) {
        const PatternValue& was = patternValues_[oldKey];
        const PatternValue& now = patternValues_[info.classKey[player]];
        patternSum_[player][0] += now.own - was.own;
        patternSum_[player][1] += now.opponent - was.opponent;
    }
    setShape(square, player, static_cast<Shape>((Far ? shapeTable_[player] : SHAPE_TABLE.data())[info.classKey[player]]));
}

template <bool Far>
inline void ShapeBoard::refresh(int square, int d) {
    SquareInfo& info = info_[square];
    // A stone beyond the end of both players' segments leaves the classes as they were.
    const unsigned now =
        Far ? classTable_[info.window[d] | unsigned{outer_[square][d]} << 16] : WINDOW_CLASSES[info.window[d]];
    const unsigned before = info.classes[d];
    if (now == before)
        return;
    SavedSquare& saved = saved_[savedCount_++];
    saved.square = static_cast<std::int16_t>(square);
    saved.classKey[0] = info.classKey[0];
    saved.classKey[1] = info.classKey[1];
    saved.direction = static_cast<std::uint8_t>(d);
    saved.classes = static_cast<std::uint8_t>(before);
    saved.shape[0] = info.shape[0];
    saved.shape[1] = info.shape[1];
    info.classes[d] = static_cast<std::uint8_t>(now);
    if ((now ^ before) & 15)
        reclass<Far>(square, 0, d, before & 15, now & 15);
    if ((now ^ before) >> 4)
        reclass<Far>(square, 1, d, before >> 4, now >> 4);
}

void ShapeBoard::refreshAll(int square) {
    SquareInfo& info = info_[square];
    int key[PLAYER_NB] = {};
    for (int d = 0; d < DIRECTION_NB; ++d) {
        const unsigned classes = classTable_[info.window[d] | unsigned{outer_[square][d]} << 16];
        info.classes[d] = static_cast<std::uint8_t>(classes);
        key[0] += reducedClass(classes & 15) * CLASS_KEY_WEIGHT[d];
        key[1] += reducedClass(classes >> 4) * CLASS_KEY_WEIGHT[d];
    }
    for (int p = 0; p < PLAYER_NB; ++p) {
        info.classKey[p] = static_cast<std::uint16_t>(key[p]);
        setShape(square, p, static_cast<Shape>(shapeTable_[p][key[p]]));
    }
}

Shape ShapeBoard::shapeWith(int square, int player, int stone, int stonePlayer) const {
    const int dx = proColumnOf(stone) - proColumnOf(square), dy = proRowOf(stone) - proRowOf(square);
    int d, k;
    if (dy == 0)
        d = 0, k = dx;
    else if (dx == 0)
        d = 1, k = dy;
    else if (dx == dy)
        d = 2, k = dx;
    else if (dx == -dy)
        d = 3, k = dy;
    else
        return shape(square, player);
    const int far = rule_ == Rule::FREESTYLE ? 4 : 5;
    if (k == 0 || k > far || k < -far)
        return shape(square, player);
    const SquareInfo& info = info_[square];
    const unsigned field = static_cast<unsigned>(stonePlayer + 1);
    unsigned window = info.window[d];
    unsigned outer = outer_[square][d];
    // The stone lies above the square (k > 0) on its high side, below it on its low side.
    if (k > 4)
        outer |= field << 2;
    else if (k > 0)
        window |= field << (8 + 2 * (k - 1));
    else if (k >= -4)
        window |= field << (2 * (-k - 1));
    else
        outer |= field;
    const unsigned classes = classTable_[window | outer << 16];
    const int before = info.classes[d] >> (4 * player) & 15, after = classes >> (4 * player) & 15;
    const int key = info.classKey[player] + (reducedClass(after) - reducedClass(before)) * CLASS_KEY_WEIGHT[d];
    return static_cast<Shape>(shapeTable_[player][key]);
}

int ShapeBoard::lineCode(int square, int player, int direction) const {
    return cell_[square] == EMPTY_CELL ? codeOfWindow(info_[square].window[direction], player) : 0;
}

void ShapeBoard::addInPlay(int square) {
    inPlayIndex_[square] = inPlayCount_;
    inPlayList_[inPlayCount_++] = static_cast<std::int16_t>(square);
}

void ShapeBoard::removeInPlay(int square) {
    const int index = inPlayIndex_[square];
    const int moved = inPlayList_[--inPlayCount_];
    inPlayList_[index] = static_cast<std::int16_t>(moved);
    inPlayIndex_[moved] = static_cast<std::int16_t>(index);
    inPlayIndex_[square] = -1;
}

template <bool Far>
void ShapeBoard::placeStone(int s, int player) {
    cell_[s] = static_cast<std::uint8_t>(player);
    key_ ^= ZOBRIST.stone[player][s];
    ++stones_;
    if (inPlayIndex_[s] >= 0)
        removeInPlay(s);
    SquareInfo& own = info_[s];
    savedBegin_[historyLength_] = savedCount_;
    SavedOwn& saved = savedOwn_[historyLength_];
    for (int d = 0; d < DIRECTION_NB; ++d)
        saved.classes[d] = own.classes[d];
    for (int p = 0; p < PLAYER_NB; ++p) {
        saved.classKey[p] = own.classKey[p];
        saved.shape[p] = own.shape[p];
        saved.patternSum[p][0] = patternSum_[p][0];
        saved.patternSum[p][1] = patternSum_[p][1];
    }
    for (int p = 0; p < PLAYER_NB; ++p) {
        setShape(s, p, SHAPE_NONE);
        if (patternValues_) {
            const PatternValue& was = patternValues_[own.classKey[p]];
            patternSum_[p][0] -= was.own;
            patternSum_[p][1] -= was.opponent;
        }
        own.classKey[p] = 0;
    }
    for (int d = 0; d < DIRECTION_NB; ++d)
        own.classes[d] = LINE_DEAD | LINE_DEAD << 4;
    const unsigned field = static_cast<unsigned>(player + 1);
    for (int d = 0; d < DIRECTION_NB; ++d) {
        const int step = PRO_DIRECTION_STEP[d];
        // s lies on the low side of the squares above it, on the high side of those below.
        for (int k = 1, t = s + step; k <= REACH.high[s][d]; ++k, t += step) {
            info_[t].window[d] = static_cast<std::uint16_t>(info_[t].window[d] | field << (2 * (k - 1)));
            if (k <= 2 && near_[t]++ == 0 && cell_[t] == EMPTY_CELL)
                addInPlay(t);
            if (cell_[t] == EMPTY_CELL)
                refresh<Far>(t, d);
        }
        for (int k = 1, t = s - step; k <= REACH.low[s][d]; ++k, t -= step) {
            info_[t].window[d] = static_cast<std::uint16_t>(info_[t].window[d] | field << (8 + 2 * (k - 1)));
            if (k <= 2 && near_[t]++ == 0 && cell_[t] == EMPTY_CELL)
                addInPlay(t);
            if (cell_[t] == EMPTY_CELL)
                refresh<Far>(t, d);
        }
        // Under a rule the squares five away read this stone too: s is on the
        // low side of the one above, on the high side of the one below.
        if (Far) {
            if (REACH_FIVE[s][d] & 2) {
                const int t = s + 5 * step;
                outer_[t][d] = static_cast<std::uint8_t>(outer_[t][d] | field);
                if (cell_[t] == EMPTY_CELL)
                    refresh<Far>(t, d);
            }
            if (REACH_FIVE[s][d] & 1) {
                const int t = s - 5 * step;
                outer_[t][d] = static_cast<std::uint8_t>(outer_[t][d] | field << 2);
                if (cell_[t] == EMPTY_CELL)
                    refresh<Far>(t, d);
            }
        }
    }
}

inline void ShapeBoard::restoreSquare(const SavedSquare& saved) {
    SquareInfo& info = info_[saved.square];
    info.classes[saved.direction] = saved.classes;
    info.classKey[0] = saved.classKey[0];
    info.classKey[1] = saved.classKey[1];
    setShape(saved.square, 0, static_cast<Shape>(saved.shape[0]));
    setShape(saved.square, 1, static_cast<Shape>(saved.shape[1]));
}

// The mirror of placeStone: the windows and the squares in play are walked in
// the same order, and the saved squares are restored in the order they were
// saved, so the shape and in-play lists end in the order a recomputation would
// leave them (the search's move order reads them).
void ShapeBoard::removeStone(int s) {
    const int player = cell_[s];
    cell_[s] = EMPTY_CELL;
    key_ ^= ZOBRIST.stone[player][s];
    --stones_;
    for (int d = 0; d < DIRECTION_NB; ++d) {
        const int step = PRO_DIRECTION_STEP[d];
        for (int k = 1, t = s + step; k <= REACH.high[s][d]; ++k, t += step) {
            info_[t].window[d] = static_cast<std::uint16_t>(info_[t].window[d] & ~(3u << (2 * (k - 1))));
            if (k <= 2 && --near_[t] == 0 && cell_[t] == EMPTY_CELL)
                removeInPlay(t);
        }
        for (int k = 1, t = s - step; k <= REACH.low[s][d]; ++k, t -= step) {
            info_[t].window[d] = static_cast<std::uint16_t>(info_[t].window[d] & ~(3u << (8 + 2 * (k - 1))));
            if (k <= 2 && --near_[t] == 0 && cell_[t] == EMPTY_CELL)
                removeInPlay(t);
        }
    }
    if (rule_ != Rule::FREESTYLE)
        for (int d = 0; d < DIRECTION_NB; ++d) {
            if (REACH_FIVE[s][d] & 2)
                outer_[s + 5 * PRO_DIRECTION_STEP[d]][d] &= static_cast<std::uint8_t>(~3u);
            if (REACH_FIVE[s][d] & 1)
                outer_[s - 5 * PRO_DIRECTION_STEP[d]][d] &= static_cast<std::uint8_t>(~12u);
        }
    const int begin = savedBegin_[historyLength_];
    for (int i = begin; i < savedCount_; ++i)
        restoreSquare(saved_[i]);
    savedCount_ = begin;
    SquareInfo& own = info_[s];
    const SavedOwn& saved = savedOwn_[historyLength_];
    for (int d = 0; d < DIRECTION_NB; ++d)
        own.classes[d] = saved.classes[d];
    for (int p = 0; p < PLAYER_NB; ++p) {
        own.classKey[p] = saved.classKey[p];
        setShape(s, p, static_cast<Shape>(saved.shape[p]));
        // The squares restored above went back to their keys without their values: the sums come back whole.
        patternSum_[p][0] = saved.patternSum[p][0];
        patternSum_[p][1] = saved.patternSum[p][1];
    }
    if (near_[s] > 0)
        addInPlay(s);
}

// ---- The plain recomputation ----

namespace {

// One player's code through the empty square (x, y) in direction d, walked cell
// by cell: up to four cells each side, stopped by the edge or the other
// player's stone; cells ordered from the smaller square index.
int plainCode(const std::uint8_t* cells, std::uint8_t emptyCell, int size, int x, int y, int d, int player) {
    auto onBoard = [size](int cx, int cy) { return cx >= 0 && cx < size && cy >= 0 && cy < size; };
    int lowBits[4], highBits[4];
    int low = 0, high = 0;
    for (int k = 1; k <= 4; ++k) {
        const int cx = x - k * DX[d], cy = y - k * DY[d];
        if (!onBoard(cx, cy))
            break;
        const int c = cells[proSquareOf(cx, cy)];
        if (c != emptyCell && c != player)
            break;
        lowBits[low++] = c == player;
    }
    for (int k = 1; k <= 4; ++k) {
        const int cx = x + k * DX[d], cy = y + k * DY[d];
        if (!onBoard(cx, cy))
            break;
        const int c = cells[proSquareOf(cx, cy)];
        if (c != emptyCell && c != player)
            break;
        highBits[high++] = c == player;
    }
    int code = 1;
    for (int i = low - 1; i >= 0; --i)
        code = code * 2 + lowBits[i];
    code = code * 2 + 1;
    for (int i = 0; i < high; ++i)
        code = code * 2 + highBits[i];
    return code;
}

} // namespace

const char* ShapeBoard::checkConsistency() const {
    std::uint64_t key = side_ ? ZOBRIST.side : 0;
    int stones = 0;
    int inPlay = 0;
    // Each square, walls and stones as well, stands in its shape's list at its index.
    auto listFault = [this](int s) -> const char* {
        for (int p = 0; p < PLAYER_NB; ++p) {
            const int shape = info_[s].shape[p];
            const int index = shapeIndex_[p][s];
            if (index < 0 || index >= shapeCount_[p][shape] || shapeList_[p][shape][index] != s)
                return "a shape list and its index disagree";
        }
        return nullptr;
    };
    for (int s = 0; s < PRO_SQUARE_NB; ++s) {
        const int x = proColumnOf(s), y = proRowOf(s);
        if ((cell_[s] == WALL_CELL) != !onBoard(x, y))
            return "the wall disagrees with the board's size";
        if (cell_[s] == WALL_CELL) {
            if (info_[s].shape[0] != SHAPE_NONE || info_[s].shape[1] != SHAPE_NONE || inPlayIndex_[s] >= 0)
                return "a wall square has a shape or is in play";
            if (const char* fault = listFault(s))
                return fault;
            continue;
        }
        if (cell_[s] != EMPTY_CELL) {
            if (cell_[s] > 1)
                return "a cell holds neither a stone nor the empty mark";
            key ^= ZOBRIST.stone[cell_[s]][s];
            ++stones;
            if (info_[s].shape[0] != SHAPE_NONE || info_[s].shape[1] != SHAPE_NONE)
                return "a stone has a shape";
            if (inPlayIndex_[s] >= 0)
                return "a stone is in play";
            if (const char* fault = listFault(s))
                return fault;
            continue;
        }
        int near = 0;
        for (int d = 0; d < DIRECTION_NB; ++d)
            for (int k = -2; k <= 2; ++k) {
                const int cx = x + k * DX[d], cy = y + k * DY[d];
                if (k != 0 && onBoard(cx, cy) && cell_[proSquareOf(cx, cy)] != EMPTY_CELL)
                    ++near;
            }
        if ((near > 0) != (inPlayIndex_[s] >= 0))
            return "the in-play mark disagrees with the stones nearby";
        if (inPlayIndex_[s] >= 0) {
            ++inPlay;
            if (inPlayIndex_[s] >= inPlayCount_ || inPlayList_[inPlayIndex_[s]] != s)
                return "the in-play list and its index disagree";
        }
        for (int p = 0; p < PLAYER_NB; ++p) {
            LineClass c[DIRECTION_NB];
            for (int d = 0; d < DIRECTION_NB; ++d) {
                if (rule_ != Rule::FREESTYLE) {
                    // The window and the cells five away read afresh, looked up in the rule's table.
                    unsigned index = 0;
                    for (int k = 1; k <= 5; ++k)
                        for (int side = 0; side < 2; ++side) {
                            const int cx = x + (side ? k : -k) * DX[d], cy = y + (side ? k : -k) * DY[d];
                            const unsigned field =
                                !onBoard(cx, cy) ? OFF_BOARD : cell_[proSquareOf(cx, cy)] == EMPTY_CELL ? 0u : cell_[proSquareOf(cx, cy)] + 1u;
                            index |= k <= 4 ? field << (8 * side + 2 * (k - 1)) : field << (16 + 2 * side);
                        }
                    c[d] = static_cast<LineClass>(classTable_[index] >> (4 * p) & 15);
                    if (lineClass(s, p, d) != c[d])
                        return "a line class differs from the rule's class of its cells";
                    continue;
                }
                const int code = plainCode(cell_, EMPTY_CELL, size_, x, y, d, p);
                if (lineCode(s, p, d) != code)
                    return "a line code differs from the plain walk";
                c[d] = classOfCode(code);
                if (lineClass(s, p, d) != c[d])
                    return "a line class differs from its code's";
            }
            Shape shape = combineClasses(c[0], c[1], c[2], c[3]);
            if (rule_ == Rule::RENJU && p == black_) {
                int n[LINE_CLASS_NB] = {};
                for (LineClass lc : c)
                    ++n[lc];
                shape = renjuBlackShape(n);
            }
            if (info_[s].shape[p] != shape)
                return "a shape differs from its classes'";
        }
        if (const char* fault = listFault(s))
            return fault;
    }
    int counts[PLAYER_NB][SHAPE_NB] = {};
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        for (int p = 0; p < PLAYER_NB; ++p)
            ++counts[p][info_[s].shape[p]];
    for (int p = 0; p < PLAYER_NB; ++p)
        for (int sh = SHAPE_NONE; sh < SHAPE_NB; ++sh)
            if (counts[p][sh] != shapeCount_[p][sh])
                return "a shape count differs from the squares of that shape";
    if (inPlay != inPlayCount_)
        return "the in-play count differs from the squares in play";
    if (stones != stones_)
        return "the stone count differs from the stones";
    if (key != key_)
        return "the key differs from the stones and the side";
    for (int p = 0; p < PLAYER_NB; ++p) {
        std::int32_t sum[2] = {};
        for (int s = 0; s < PRO_SQUARE_NB; ++s)
            if (cell_[s] == EMPTY_CELL) {
                const int r[DIRECTION_NB] = {reducedClass(lineClass(s, p, 0)), reducedClass(lineClass(s, p, 1)),
                                             reducedClass(lineClass(s, p, 2)), reducedClass(lineClass(s, p, 3))};
                const int classKey = r[0] * 729 + r[1] * 81 + r[2] * 9 + r[3];
                if (info_[s].classKey[p] != classKey)
                    return "a class key differs from the square's classes";
                if (patternValues_) {
                    sum[0] += patternValues_[classKey].own;
                    sum[1] += patternValues_[classKey].opponent;
                }
            }
        if (sum[0] != patternSum_[p][0] || sum[1] != patternSum_[p][1])
            return "a pattern sum differs from its squares' values";
    }
    return nullptr;
}

} // namespace kelmo
