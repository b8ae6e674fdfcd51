// ShapeBoard: the pro brain's board for make/undo search. Besides the stones it
// keeps, for every empty square and both players, the class of each of the four
// lines through the square (as if the player's stone stood there), the shape
// those four classes make together, the squares per (player, shape) (counted,
// and from a closed three up listed), the squares in play and a Zobrist key,
// all updated incrementally by play and undo. Play saves what it overwrites, so
// undo restores instead of recomputing. Fixed-size arrays only: play and undo
// never allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "board/position_setup.h"
#include "board/rules.h"
#include "board/pro_grid.h"

namespace kelmo {

// The class of one line through an empty square for one player, with the
// player's stone on the square: what the segment of up to nine cells (four on
// each side, bounded by the opponent's stones and the edge) can still become.
// Ordered weakest to strongest.
enum LineClass : std::uint8_t {
    LINE_DEAD,          // no five fits in the segment
    LINE_ONE,           // five fits, but no run of five holds another stone of the player
    LINE_TWO,           // two stones in a run of five, no open three next move
    LINE_OPEN_TWO,      // one move makes an open three
    LINE_CLOSED_THREE,  // one move makes a four, none makes an open four
    LINE_THREE,         // open three: one move makes an open four (or two fours in the line)
    LINE_FOUR,          // exactly one square completes five
    LINE_DOUBLE_FOUR,   // two squares complete five, not as .XXXX. (X.XXX.X, XX.XX.XX, ...)
    LINE_OPEN_FOUR,     // .XXXX.: two squares complete five
    LINE_FIVE,          // a row that wins under the board's rule (freestyle: five or more)
    LINE_CLASS_NB
};

// The combined shape of a player's stone on an empty square, from its four line
// classes, ordered weakest to strongest. FOUR_FOUR counts two fours in one line
// (LINE_DOUBLE_FOUR) as well as in two lines; FOUR_THREE is a four with an open
// three in another line; THREE_THREE two open threes in two lines.
enum Shape : std::uint8_t {
    SHAPE_NONE,
    SHAPE_TWO,           // a closed two
    SHAPE_OPEN_TWO,      // one open two
    SHAPE_CLOSED_THREE,  // a closed three (a four next move)
    SHAPE_TWO_TWO,       // two open twos
    SHAPE_THREE,         // one open three
    SHAPE_THREE_THREE,
    SHAPE_FOUR,          // one four
    SHAPE_FOUR_THREE,
    SHAPE_FOUR_FOUR,
    SHAPE_OPEN_FOUR,
    SHAPE_FIVE,
    SHAPE_NB
};

// A shape that makes a four (or more than one) but no five.
constexpr bool isFourShape(Shape s) { return s >= SHAPE_FOUR && s <= SHAPE_OPEN_FOUR; }

// The shape of four line classes; exposed so that tests and evaluators see the
// same combination rule the board applies.
Shape combineClasses(LineClass a, LineClass b, LineClass c, LineClass d);

// A square's class key: its four line classes for one player, each below a two
// read as 0 and the rest counted up from 1 (LINE_TWO) to 8 (LINE_FIVE), in base
// 9, direction 0 the most significant. 0 on a stone and wherever no line holds
// two of the player's stones in a run of five.
constexpr int CLASS_KEY_NB = 9 * 9 * 9 * 9;
// The same four classes without their directions: one of PATTERN_NB multisets,
// 0 for class key 0. What an evaluation learned from games weighs.
constexpr int PATTERN_NB = 495;
int patternOfKey(int classKey);

// What the evaluation adds per empty square and player, by the square's class
// key: `own` when the player is the side to move, `opponent` when not.
struct PatternValue {
    std::int16_t own;
    std::int16_t opponent;
};

// The class of a line code (threat_tables.h's encoding: a leading 1, then a bit
// per cell, the square counted as a stone), from a table built at compile time.
LineClass classOfCode(int code);

// Both players' classes of every window under a rule other than freestyle
// (index: the window's 16 bits, then its outer cells' 4), made once per rule
// and colour on first use, a MiB each. Asking ahead of a search keeps the
// making out of it.
const std::uint8_t* ruleClassTable(Rule rule, int black);

// A key's slot among count slots: the high half of key x count. Any count
// works, so a table takes the whole of the bytes it is given, not the largest
// power of two below them.
inline std::size_t slotOf(std::uint64_t key, std::size_t count) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(key) * count) >> 64);
}

class ShapeBoard {
public:
    ShapeBoard();

    // The board's squares are those of an N x N board in the top-left corner of
    // the grid, MIN_SIZE <= N <= PRO_GRID (20 x 20 until told otherwise); the
    // rest of the grid is wall, never empty and never in play, which every line
    // sees as the edge. Clears the board.
    static constexpr int MIN_SIZE = 5;
    void resize(int size);
    int size() const { return size_; }
    bool onBoard(int x, int y) const { return x >= 0 && x < size_ && y >= 0 && y < size_; }
    // The square nearest the board's centre ((10, 10) on 20 x 20).
    int centre() const { return proSquareOf(size_ / 2, size_ / 2); }

    // Empty board, player 0 to move, no history; the size and the rule stay.
    void clear();
    // What a five is from now on (freestyle until told otherwise), with the
    // player who moved first as black (renju's exactly five is black's alone).
    // Under a rule other than freestyle each line is read five cells a side,
    // so that a sixth stone, or the opponent's stones at both ends of a caro
    // five, are seen. Under renju black's double fours and double threes have
    // no shape (whether a three's fours are themselves forbidden is not the
    // board's question: the root asks the exact test). Clears the board.
    void setRule(Rule rule, int black);
    Rule rule() const { return rule_; }
    int black() const { return black_; }
    // Renju: black may not play the empty square, as far as its shapes tell (a
    // double four or a double three; an overline is left to the root's exact
    // test). False under every other rule.
    bool forbiddenForBlack(int square) const;
    // The player's five cannot be stopped: two of them, or under renju one on a
    // square black, the opponent, may not play.
    bool fiveStands(int player) const {
        const int n = shapeCount_[player][SHAPE_FIVE];
        return n >= 2 || (n == 1 && rule_ == Rule::RENJU && player != black_ &&
                          forbiddenForBlack(shapeList_[player][SHAPE_FIVE][0]));
    }
    // Whether the player's stones on both squares (empty now, or the player's)
    // make a row along the direction through `square` that wins under the rule.
    bool fiveWith(int square, int other, int player, int direction) const;
    // The stones (a square named twice keeps the later stone, one off the board
    // is left out) with sideToMove to move. The stones enter the history, so undo could take them back one by one.
    void setUp(std::span<const Stone> stones, int sideToMove);
    // A stone of sideToMove on an empty square; the side flips.
    void play(int square);
    // Takes back the last play (or null move). The history holds MAX_HISTORY plies.
    void undo();
    // Passes the turn: the side flips and the key with it, the stones stay.
    // Undone by undo() like a play.
    void playNull();

    int sideToMove() const { return side_; }
    int stoneCount() const { return stones_; }
    // Plies in the history (plays and null moves since clear, set-up stones included).
    int historyLength() const { return historyLength_; }
    // Zobrist key of the stones and the side to move.
    std::uint64_t key() const { return key_; }
    // The key play(square) would give, without playing: a search can look its
    // children up in a table before choosing which one to play.
    std::uint64_t keyAfter(int square) const;
    bool isEmpty(int square) const { return cell_[square] == EMPTY_CELL; }
    // 0/1 on a stone, -1 on an empty square, WALL past the board's size.
    int owner(int square) const { return cell_[square] == EMPTY_CELL ? -1 : cell_[square]; }
    // The last stone played, -1 when none (a null move gives -1 as well).
    int lastMove() const { return historyLength_ ? history_[historyLength_ - 1] : -1; }

    // The values of every empty square's class key, per player (CLASS_KEY_NB
    // entries, the first {0, 0}), summed as the classes change: patternScore()
    // reads the sum in one step. The table must outlive the board's use of it;
    // a board starts with all values 0.
    void setPatternValues(const PatternValue* values);
    // The side to move's squares by their `own` values plus the opponent's by
    // their `opponent` values.
    int patternScore() const { return patternSum_[side_][0] + patternSum_[1 - side_][1]; }
    // While one lives the board keeps no sums: for a search that plays and
    // takes back without ever evaluating (the threat searches, three quarters
    // of whose time is play and undo), so that each line a stone changes costs
    // two value look-ups less. It must end with the stones it began with: the
    // sums are then that position's again, as undo gives the saved ones back.
    class SumsPaused {
    public:
        explicit SumsPaused(ShapeBoard& board) : board_(board), values_(board.patternValues_) {
            board.patternValues_ = nullptr;
        }
        ~SumsPaused() { board_.patternValues_ = values_; }
        SumsPaused(const SumsPaused&) = delete;
        SumsPaused& operator=(const SumsPaused&) = delete;

    private:
        ShapeBoard& board_;
        const PatternValue* values_;
    };
    // The square's class key for the player (0 on a stone).
    int classKey(int square, int player) const { return info_[square].classKey[player]; }

    // SHAPE_NONE on a stone.
    Shape shape(int square, int player) const { return static_cast<Shape>(info_[square].shape[player]); }
    // The player's shape on the empty square if a stone of stonePlayer stood on
    // the empty square `stone` as well, read from the tables as play would
    // (under every rule), without playing: a stone off the square's lines, or
    // beyond the cells they read, leaves it as it is.
    Shape shapeWith(int square, int player, int stone, int stonePlayer) const;
    // Line class in direction d (0..3, types.h order); LINE_DEAD on a stone.
    LineClass lineClass(int square, int player, int direction) const {
        return static_cast<LineClass>(info_[square].classes[direction] >> (4 * player) & 15);
    }
    // The line code the class comes from, 0 on a stone. threat_tables.h's
    // encoding, its cells ordered from the smaller square index (for the
    // anti-diagonal that is the larger column; classes do not depend on the order).
    int lineCode(int square, int player, int direction) const;
    // A static value of the player's stone on the square: the sum of its four
    // classes' values, for move ordering and evaluation. 0 on a stone.
    int squareValue(int square, int player) const;
    // Twice the player's squareValue plus the opponent's, in one pass over the square's lines: the
    // orderings weigh a square by both players' values, the side to move's the more.
    int pairValue(int square, int player) const;

    // The empty squares of a shape for a player, in no particular order; the
    // order changes with play and undo, so copy the squares before playing any of
    // them. Only shapes from FIRST_LISTED_SHAPE up are handed out: the weaker
    // ones change with nearly every stone and are only counted (SHAPE_NONE not
    // even that), and their spans are empty. (Inside, every square, walls and
    // stones too, stands in its shape's list, so that a change of shape is the
    // same few steps whatever the shapes.)
    static constexpr Shape FIRST_LISTED_SHAPE = SHAPE_CLOSED_THREE;
    int count(int player, Shape shape) const { return shape == SHAPE_NONE ? 0 : shapeCount_[player][shape]; }
    std::span<const std::int16_t> squares(int player, Shape shape) const {
        return {shapeList_[player][shape],
                static_cast<std::size_t>(shape >= FIRST_LISTED_SHAPE ? shapeCount_[player][shape] : 0)};
    }
    // Squares whose shape for the player is at least `shape`.
    int countAtLeast(int player, Shape shape) const;

    // Squares in play: the empty squares within two cells of a stone along one of
    // the four lines (the 16 squares at distance one or two in the eight senses).
    // An empty board has none. A list with an index per square; its order changes
    // with play and undo.
    int inPlayCount() const { return inPlayCount_; }
    std::span<const std::int16_t> inPlay() const {
        return {inPlayList_, static_cast<std::size_t>(inPlayCount_)};
    }
    bool isInPlay(int square) const { return inPlayIndex_[square] >= 0; }

    // Recomputes everything kept incrementally from the cells alone, by a plain
    // walk of each line: null when all agrees, else the first difference found.
    // Slow; for tests.
    const char* checkConsistency() const;

    static constexpr int MAX_HISTORY = PRO_SQUARE_NB + 128;

private:
    static constexpr std::uint8_t EMPTY_CELL = 2;
    static constexpr std::uint8_t WALL_CELL = 3;

public:
    static constexpr int WALL = WALL_CELL;

private:
    static constexpr std::int16_t NULL_MOVE = -1;

    // Everything kept about one square, together for the update's locality.
    struct SquareInfo {
        // The eight neighbours per direction, two bits each: 0 empty, 1 player 0's
        // stone, 2 player 1's, 3 off the board. Low byte: the cells towards smaller
        // square indices, nearest in bits 0-1; high byte: towards larger, the same.
        std::uint16_t window[DIRECTION_NB];
        // Both players' classes per direction from one table look-up of the
        // window: player 0's in the low four bits, player 1's in the high.
        std::uint8_t classes[DIRECTION_NB];
        std::uint16_t classKey[PLAYER_NB];  // the four classes as one index of the shape table
        std::uint8_t shape[PLAYER_NB];
    };

    // What play overwrote on a neighbouring square whose classes changed: its
    // classes in the stone's direction, its class keys and its shapes.
    struct SavedSquare {
        std::int16_t square;
        std::uint16_t classKey[PLAYER_NB];
        std::uint8_t direction;
        std::uint8_t classes;
        std::uint8_t shape[PLAYER_NB];
    };
    // The same for the square played, in all four directions.
    struct SavedOwn {
        std::uint8_t classes[DIRECTION_NB];
        std::uint16_t classKey[PLAYER_NB];
        std::uint8_t shape[PLAYER_NB];
        std::int32_t patternSum[PLAYER_NB][2];
    };
    // A stone changes the classes of at most the 40 squares within five cells
    // of it along its lines (32 within four under freestyle).
    static constexpr int SAVED_PER_PLY = 5 * 2 * DIRECTION_NB;

    // Far: under a rule other than freestyle, where the squares five away read
    // the stone too (one branch a play, none in the updates' loops).
    template <bool Far>
    void placeStone(int square, int player);
    void removeStone(int square);
    template <bool Far>
    void refresh(int square, int direction);
    void restoreSquare(const SavedSquare& saved);
    template <bool Far>
    void reclass(int square, int player, int direction, int before, int after);
    void refreshAll(int square);
    void setShape(int square, int player, Shape shape);
    void sumPatterns();
    void addInPlay(int square);
    void removeInPlay(int square);

    SquareInfo info_[PRO_SQUARE_NB];
    // Per square and direction the cells five away, read and kept only under a
    // rule other than freestyle (apart, so that freestyle's SquareInfo stays
    // small): bits 0-1 the low side's, bits 2-3 the high side's, fields as in
    // SquareInfo::window.
    std::uint8_t outer_[PRO_SQUARE_NB][DIRECTION_NB];
    std::uint8_t cell_[PRO_SQUARE_NB];
    std::uint8_t near_[PRO_SQUARE_NB];  // stones at distance one or two along the lines
    std::int16_t shapeIndex_[PLAYER_NB][PRO_SQUARE_NB];
    std::int16_t shapeList_[PLAYER_NB][SHAPE_NB][PRO_SQUARE_NB];
    std::int16_t shapeCount_[PLAYER_NB][SHAPE_NB];
    std::int16_t inPlayList_[PRO_SQUARE_NB];
    std::int16_t inPlayIndex_[PRO_SQUARE_NB];
    std::int16_t inPlayCount_;
    std::int16_t history_[MAX_HISTORY];
    // Per ply of the history, where its saved squares begin, and what its
    // stone's own square held; a null move saves nothing.
    std::int32_t savedBegin_[MAX_HISTORY];
    SavedOwn savedOwn_[MAX_HISTORY];
    SavedSquare saved_[MAX_HISTORY * SAVED_PER_PLY];
    int savedCount_;
    int historyLength_;
    int side_;
    int stones_;
    int size_ = PRO_DEFAULT_SIZE;
    Rule rule_ = Rule::FREESTYLE;
    int black_ = 0;
    // Both players' classes per window (SquareInfo::window, with outer above
    // bit 16): freestyle's compile-time table, or the rule's, made on first use.
    const std::uint8_t* classTable_;
    // Per player, the shape of four classes: renju's black has its own, in
    // which a double four or a double three is no shape.
    const std::uint8_t* shapeTable_[PLAYER_NB];
    const PatternValue* patternValues_;  // null: no values, the sums stay 0
    // Per player, the sums of its empty squares' `own` and `opponent` values.
    std::int32_t patternSum_[PLAYER_NB][2];
    std::uint64_t key_;
};

} // namespace kelmo
