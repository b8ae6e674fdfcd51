// Test boards: set-ups through setUpPosition, the diagram parser, play
// sequences and renderings.
#include "support/board_diagram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace kelmo::test {

// Player 0's stones are listed before player 1's, each paired with its owner; the unique_ptr takes
// ownership of the board that setUpPosition returns.
std::unique_ptr<K2Board> setUpBoard(const std::vector<int>& player0, const std::vector<int>& player1,
                                    int sideToMove) {
    std::vector<Stone> stones;
    for (int sq : player0)
        stones.push_back({sq, 0});
    for (int sq : player1)
        stones.push_back({sq, 1});
    return std::unique_ptr<K2Board>(setUpPosition(stones, sideToMove));
}

namespace {

// The diagram's stones on a grid that wide, every cell on it.
bool parseOnGrid(std::string_view diagram, int originX, int originY, int grid, std::vector<Stone>& stones,
                 std::string& error) {
    stones.clear();
    int y = originY;
    size_t start = 0;
    // Using "<=" still reads a last line that has no newline. After a final '\n' it reads one
    // empty line, which adds nothing, and then start passes the end.
    while (start <= diagram.size()) {
        size_t end = diagram.find('\n', start);
        if (end == std::string_view::npos)
            end = diagram.size();
        const std::string_view line = diagram.substr(start, end - start);
        start = end + 1;
        // Each row starts again at originX, and x moves only on cells, so blanks never shift a
        // cell's column.
        int x = originX;
        for (char c : line) {
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            // The character is checked before the bounds. The row number in the message counts
            // only lines that held cells.
            if (c != '.' && c != 'x' && c != 'X' && c != 'o' && c != 'O') {
                error = std::string("not a cell: '") + c + "' in row " + std::to_string(y - originY + 1);
                return false;
            }
            // Empty cells are bounds-checked too, so a '.' past the edge fails the parse.
            if (x < 0 || x >= grid || y < 0 || y >= grid) {
                error = "cell (" + std::to_string(x) + ", " + std::to_string(y) + ") is off the board";
                return false;
            }
            // Squares are row-major: on a 20-wide grid, cell (3, 2) is square 2 * 20 + 3 = 43.
            if (c != '.')
                stones.push_back({y * grid + x, c == 'x' || c == 'X' ? 1 : 0});
            ++x;
        }
        // Only lines that held a cell move down a row, so blank lines and the raw string's first
        // and last lines take no row.
        if (x != originX)
            ++y;
    }
    return true;
}

} // namespace

bool parseDiagram(std::string_view diagram, int originX, int originY, std::vector<Stone>& stones,
                  std::string& error) {
    return parseOnGrid(diagram, originX, originY, BOARD_SIZE, stones, error);
}

bool parseProDiagram(std::string_view diagram, int originX, int originY, std::vector<Stone>& stones,
                     std::string& error) {
    return parseOnGrid(diagram, originX, originY, PRO_GRID, stones, error);
}

std::unique_ptr<K2Board> boardFromDiagram(std::string_view diagram, int sideToMove, int originX, int originY) {
    std::vector<Stone> stones;
    std::string error;
    // The test is marked failed but goes on running. Clearing drops the stones parsed before the
    // error, so an empty position is set up.
    if (!parseDiagram(diagram, originX, originY, stones, error)) {
        ADD_FAILURE() << "bad diagram: " << error << "\n" << diagram;
        stones.clear();
    }
    return std::unique_ptr<K2Board>(setUpPosition(stones, sideToMove));
}

std::unique_ptr<K2Board> playSequence(std::initializer_list<int> squares) {
    // The board is cleared before any stone is played.
    auto board = std::make_unique<K2Board>();
    board->clear();
    for (int sq : squares)
        board->play(sq);
    return board;
}

std::string diagramOf(const K2Board& board) {
    std::string s;
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            int sq = squareOf(x, y);
            // A nonzero owner prints 'x' and a zero owner prints 'o', the same letters the parser
            // reads for players 1 and 0.
            s += board.isEmpty(sq) ? '.' : (board.stoneOwner(sq) ? 'x' : 'o');
        }
        s += '\n';
    }
    return s;
}

std::string threatListText(const K2Board& board, int player) {
    std::ostringstream out;
    // The walk follows nextThreat until it gets null. A blank goes between items but not before
    // the first, so an empty list gives "".
    for (const ThreatListItem* it = board.threatHead(player); it; it = board.nextThreat(it))
        out << (it == board.threatHead(player) ? "" : " ") << it->square() << ':' << it->code << ':'
            << it->directions();
    return out.str();
}

} // namespace kelmo::test
