// Input scanning: words, numbers, separators, the digit look-ahead, line
// skipping, CR LF folding, the BOARD body reader, and the pro loop's readers.
#include "board/candidates.h"
#include "board/pro_grid.h"
#include "protocol/scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/board_diagram.h"

namespace kelmo {
namespace {

// Keyword table for readKeyword. The expected results below are indexes into it: "END" is 3 and
// "turn" is 4, so the upper and lower case spellings of a word are separate entries.
const char* const WORDS[] = {"TURN", "START", "BEGIN", "END", "turn", "learn"};
// This is the count readKeyword is given, so it must equal the number of entries in WORDS or the
// last ones are never searched.
constexpr int WORD_COUNT = 6;

// Everything the scanner has not consumed yet.
std::string rest(InputScanner& scanner) {
    std::string s;
    // Reads through get() rather than the stream, so the text comes back after the scanner's CR LF
    // folding: an unread "END\r\n" returns as "END\n".
    for (int c = scanner.get(); c != EOF; c = scanner.get())
        s += static_cast<char>(c);
    return s;
}

// One row: the input, the index readKeyword must return (-1 for no match), and what rest() finds
// afterwards, which shows exactly how much the read consumed.
struct KeywordCase {
    const char* name;
    std::string input;
    int expected;
    std::string remaining;
};

TEST(ReadKeyword, MatchesExactWordsAndConsumesOneTerminator) {
    // Exactly one terminator is consumed: "START 20\n" leaves "20\n". An unknown word still
    // consumes its own characters. A tab is part of the word, so "START\t20" is one unknown word
    // whose line feed is the terminator, leaving "END\n".
    const std::vector<KeywordCase> cases = {
        {"space ends the word", "START 20\n", 1, "20\n"},
        {"line feed ends the word", "BEGIN\nEND\n", 2, "END\n"},
        {"bare carriage return ends the word", "BEGIN\rEND\n", 2, "END\n"},
        {"CR LF is one terminator", "BEGIN\r\nEND\r\n", 2, "END\n"},
        {"blanks and empty lines skipped first", " \t\n\r\n\v\f turn 1", 4, "1"},
        {"lower case form is its own entry", "turn 1,2", 4, "1,2"},
        {"mixed case is unknown", "Turn 1,2", -1, "1,2"},
        {"tab does not end a word", "START\t20\nEND\n", -1, "END\n"},
        {"prefix of a word is unknown", "STAR 20", -1, "20"},
        {"longer word is unknown", "STARTX 20", -1, "20"},
        {"unknown word consumes only itself", "foo bar END\n", -1, "bar END\n"},
        {"end of input inside a word", "END", -1, ""},
        {"end of input before any word", "  \n ", -1, ""},
        {"learn in small letters", "learn dir", 5, "dir"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        // A fresh scanner for each row, so no look-ahead or end state carries between rows.
        InputScanner scanner(in);
        EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), c.expected) << c.name;
        EXPECT_EQ(rest(scanner), c.remaining) << c.name;
    }
}

TEST(ReadKeyword, OverlongWordIsConsumedWholeAndMatchesNothing) {
    // The lengths straddle MAX_KEYWORD_LENGTH. A word longer than what is kept must still be read
    // to its end; otherwise the leftover 'E's would become the next word and the second call would
    // not return 3.
    for (int length : {MAX_KEYWORD_LENGTH - 1, MAX_KEYWORD_LENGTH, MAX_KEYWORD_LENGTH + 1, 100000}) {
        std::istringstream in(std::string(length, 'E') + " END\n");
        InputScanner scanner(in);
        EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), -1) << length;
        EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), 3) << length;
    }
}

// The bound is inclusive: a word of exactly MAX_KEYWORD_LENGTH characters is still stored whole
// and matched.
TEST(ReadKeyword, LongestStorableWordStillMatches) {
    std::string word(MAX_KEYWORD_LENGTH, 'w');
    const char* table[] = {word.c_str()};
    std::istringstream in(word + "\n");
    InputScanner scanner(in);
    EXPECT_EQ(scanner.readKeyword(table, 1), 0);
}

// ok is readInt's return value. value is compared only when ok is true, and remaining shows where
// the read stopped.
struct IntCase {
    const char* input;
    bool ok;
    std::int32_t value;
    std::string remaining;
};

TEST(ReadInt, ReadsSigned32BitDecimalsAfterBlanks) {
    // Out-of-range numbers clamp to the nearest int32 bound and consume all their digits. A sign
    // with no digit right after it fails but is consumed, while a non-sign first character is left
    // unread. The minimum is written -2147483647 - 1 because 2147483648 does not fit an int before
    // the minus applies.
    const std::vector<IntCase> cases = {
        {"42,", true, 42, ","},
        {" \n\t 7 8", true, 7, " 8"},
        {"-1\n", true, -1, "\n"},
        {"+15", true, 15, ""},
        {"007", true, 7, ""},
        {"12abc", true, 12, "abc"},
        {"2147483647", true, 2147483647, ""},
        {"-2147483648", true, -2147483647 - 1, ""},
        {"2147483648", true, 2147483647, ""},
        {"-2147483649", true, -2147483647 - 1, ""},
        {"99999999999999999999999999,", true, 2147483647, ","},
        {"abc", false, 0, "abc"},
        {"-", false, 0, ""},
        {"- 5", false, 0, " 5"},
        {",5", false, 0, ",5"},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        InputScanner scanner(in);
        // Set beforehand because value is only compared after a successful read.
        std::int32_t value = 0;
        EXPECT_EQ(scanner.readInt(value), c.ok) << c.input;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.input;
        }
        EXPECT_EQ(rest(scanner), c.remaining) << c.input;
    }
}

// Blanks, line feeds included, are skipped before one character of any kind is taken, letters too.
// The call fails only when input runs out, and that failed read is what makes atEnd() true.
TEST(ReadSeparator, SkipsBlanksAndReadsOneCharacter) {
    std::istringstream in(" \n , ;x");
    InputScanner scanner(in);
    char c = 0;
    ASSERT_TRUE(scanner.readSeparator(c));
    EXPECT_EQ(c, ',');
    ASSERT_TRUE(scanner.readSeparator(c));
    EXPECT_EQ(c, ';');
    ASSERT_TRUE(scanner.readSeparator(c));
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(scanner.readSeparator(c));
    EXPECT_TRUE(scanner.atEnd());
}

// Unlike readInt, this look-ahead skips nothing. Since rest() returns the whole input, nothing is
// consumed either. A sign is not a digit, so "-1" answers false.
TEST(NextIsDigit, LooksWithoutSkippingOrConsuming) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"0", true}, {"9x", true}, {" 1", false}, {"\n1", false}, {"a", false}, {"-1", false}, {"", false}};
    for (const auto& [input, expected] : cases) {
        std::istringstream in(input);
        InputScanner scanner(in);
        EXPECT_EQ(scanner.nextIsDigit(), expected) << '"' << input << '"';
        EXPECT_EQ(rest(scanner), input);
    }
}

// Consumes through the first line feed. A lone CR as in "a\rb\n" does not end the line. A line
// with no line feed is consumed to the end of input, and the 5000-character line shows no length
// cap applies.
TEST(SkipLine, DiscardsThroughLineFeedWhateverTheLength) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc\nnext", "next"},
        {"\nnext", "next"},
        {"abc\r\nnext", "next"},
        {"a\rb\nnext", "next"},
        {std::string(5000, 'z') + "\nnext", "next"},
        {"no line end", ""},
    };
    for (const auto& [input, remaining] : cases) {
        std::istringstream in(input);
        InputScanner scanner(in);
        scanner.skipLine();
        EXPECT_EQ(rest(scanner), remaining);
    }
}

// Stops at any blank, tab included, and leaves that blank unread, unlike readKeyword, which
// consumes its terminator. The 300-character name checks there is no keyword-style cap.
TEST(ReadWord, ReadsAnyLengthUpToBlankLeavingTheBlank) {
    const std::string longName(300, 'd');
    const std::vector<std::tuple<std::string, bool, std::string, std::string>> cases = {
        {"  records\nEND", true, "records", "\nEND"},
        {"a/b.c\tx", true, "a/b.c", "\tx"},
        {longName + " END", true, longName, " END"},
        {"last", true, "last", ""},
        {"  \n ", false, "", ""},
    };
    for (const auto& [input, ok, word, remaining] : cases) {
        std::istringstream in(input);
        InputScanner scanner(in);
        // Seeded so that a success that failed to overwrite the string would show; after a failure
        // its content is not checked.
        std::string got = "stale";
        EXPECT_EQ(scanner.readWord(got), ok) << input;
        if (ok) {
            EXPECT_EQ(got, word);
        }
        EXPECT_EQ(rest(scanner), remaining) << input;
    }
}

// Only a CR directly followed by LF is dropped. A lone CR, a CR at the end of input and the first
// CR of "\r\r\n" all pass through as data.
TEST(InputScanner, FoldsOnlyCarriageReturnBeforeLineFeed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\nb", "a\nb"}, {"a\rb", "a\rb"}, {"a\r", "a\r"}, {"\r\r\n", "\r\n"}, {"\n\r\n\r", "\n\n\r"}};
    for (const auto& [input, folded] : cases) {
        std::istringstream in(input);
        InputScanner scanner(in);
        EXPECT_EQ(rest(scanner), folded);
    }
}

// Folding needs a look one character past the CR. peek must already report the folded '\n', and
// repeated peeks must not advance.
TEST(InputScanner, PeekAgreesWithGetAcrossAFoldedPair) {
    std::istringstream in("x\r\ny");
    InputScanner scanner(in);
    EXPECT_EQ(scanner.get(), 'x');
    EXPECT_EQ(scanner.peek(), '\n');
    EXPECT_EQ(scanner.peek(), '\n');
    EXPECT_EQ(scanner.get(), '\n');
    EXPECT_EQ(scanner.get(), 'y');
}

// atEnd turns true only when a read actually meets EOF. Reading "END" consumes its '\n' and stops;
// the end is first seen by the next readKeyword, which fails on empty input.
TEST(InputScanner, AtEndOnlyOnceAReadMetTheEnd) {
    std::istringstream in("END\n");
    InputScanner scanner(in);
    EXPECT_FALSE(scanner.atEnd());
    EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), 3);
    // A complete last line leaves the end unseen, as a stream's end-of-file state would.
    EXPECT_FALSE(scanner.atEnd());
    EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), -1);
    EXPECT_TRUE(scanner.atEnd());
}

// The CR ends the word, and deciding whether it starts a CR LF pair means looking past it into
// EOF. That look-ahead alone must not set atEnd, matching the complete-line case above.
TEST(InputScanner, CarriageReturnAtTheVeryEndDoesNotEndTheInputEarly) {
    std::istringstream in("END\r");
    InputScanner scanner(in);
    EXPECT_EQ(scanner.readKeyword(WORDS, WORD_COUNT), 3);
    EXPECT_FALSE(scanner.atEnd());
}

// ---- BOARD body ----

struct BoardRead {
    // Equal to error == BodyError::NONE, kept as a bool for ASSERT_TRUE.
    bool ok;
    BodyError error;
    std::string remaining;
    // The stones readBoardBody returned; tests index into them only when exactly one is expected.
    std::vector<Stone> stones;
    // The position the brain sets up from the body (only when it was accepted).
    std::unique_ptr<K2Board> board;
};

// Reads the body on the BOARD_SIZE grid, then captures the unread text, so tests can see whether
// reading stopped at an error or went past DONE.
BoardRead readBody(const std::string& body) {
    std::istringstream in(body);
    InputScanner scanner(in);
    BoardRead r;
    BoardBody parsed = readBoardBody(scanner, BOARD_SIZE);
    r.error = parsed.error;
    r.ok = parsed.error == BodyError::NONE;
    r.stones = parsed.stones;
    if (r.ok)
        r.board.reset(setUpPosition(parsed.stones, 1));
    r.remaining = rest(scanner);
    return r;
}

// Counts occupied cells directly, independent of moveCount, so the tests can check the two agree.
int stoneCount(const K2Board& board) {
    int n = 0;
    for (int sq = 0; sq < SQUARE_NB; ++sq)
        n += !board.isEmpty(sq);
    return n;
}

// DONE closes the body with LF, CR LF or the end of input. Zero stones give moveCount 0 and
// sideToMove 1.
TEST(ReadBoard, EmptyBodyGivesClearedBoardWithBrainToMove) {
    for (const char* body : {"DONE\n", "DONE\r\n", "DONE"}) {
        BoardRead r = readBody(body);
        ASSERT_TRUE(r.ok) << body;
        EXPECT_TRUE(r.stones.empty());
        EXPECT_EQ(r.board->moveCount, 0);
        EXPECT_EQ(r.board->sideToMove, 1);
        EXPECT_EQ(stoneCount(*r.board), 0);
    }
}

// Owner 1 lands as STONE_OF[1] and owner 2 as STONE_OF[0], so the owner number is not the index
// itself. Reading stops right after the DONE line, leaving "END\n".
TEST(ReadBoard, WritesStonesOfBothOwnersAndCountsThem) {
    BoardRead r = readBody("10,10,1\n11,10,2\n0,0,1\n19,19,2\nDONE\nEND\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.remaining, "END\n");
    EXPECT_EQ(r.board->moveCount, 4);
    EXPECT_EQ(r.board->sideToMove, 1);
    EXPECT_EQ(stoneCount(*r.board), 4);
    EXPECT_EQ(r.board->cells[squareOf(10, 10)], STONE_OF[1]);
    EXPECT_EQ(r.board->cells[squareOf(0, 0)], STONE_OF[1]);
    EXPECT_EQ(r.board->cells[squareOf(11, 10)], STONE_OF[0]);
    EXPECT_EQ(r.board->cells[squareOf(19, 19)], STONE_OF[0]);
}

TEST(ReadBoard, OwnerZeroEmptiesAndLaterLinesWin) {
    // A square named twice takes the later value and is counted once: the one
    // stone standing there. Owner 0 empties a square.
    BoardRead r = readBody("5,5,1\n5,5,2\n6,6,1\n6,6,0\nDONE\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stones.size(), 1u);
    EXPECT_EQ(r.stones[0].square, squareOf(5, 5));
    EXPECT_EQ(r.stones[0].player, 0);
    EXPECT_EQ(r.board->cells[squareOf(5, 5)], STONE_OF[0]);
    EXPECT_TRUE(r.board->isEmpty(squareOf(6, 6)));
    EXPECT_EQ(r.board->moveCount, 1);
    // The tests take nullptr from checkConsistency as a consistent board, here after one square
    // was overwritten and another emptied.
    EXPECT_EQ(r.board->checkConsistency(), nullptr);
}

// Blanks around commas, a field continued on the next line ("4 ,\n 1") and blank lines between
// stone lines are all accepted, with LF or CR LF.
TEST(ReadBoard, AcceptsBlanksAroundCommasAndBlankLinesBeforeDone) {
    for (const char* body : {"3 , 4 ,\n 1\n\n   \n  7,8,2\n\n DONE\n", "3,4,1\r\n7,8,2\r\n\r\nDONE\r\n"}) {
        BoardRead r = readBody(body);
        ASSERT_TRUE(r.ok) << body;
        EXPECT_EQ(r.board->cells[squareOf(3, 4)], STONE_OF[1]);
        EXPECT_EQ(r.board->cells[squareOf(7, 8)], STONE_OF[0]);
        EXPECT_EQ(r.board->moveCount, 2);
    }
}

// Reading stops at the first bad field instead of running on to DONE. For example, "1,2\nDONE"
// skips the line feed while looking for the second comma, takes 'D' as the separator and leaves
// "ONE\n".
TEST(ReadBoard, RejectsMalformedBodyLines) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"20,0,1\nDONE\n", ",0,1\nDONE\n"},
        {"0,20,1\nDONE\n", ",1\nDONE\n"},
        {"1,2,3\nDONE\n", "\nDONE\n"},
        {"1,2,-1\nDONE\n", "\nDONE\n"},
        {"1;2,1\nDONE\n", "2,1\nDONE\n"},
        {"1,2;1\nDONE\n", "1\nDONE\n"},
        {"1,x,1\nDONE\n", "x,1\nDONE\n"},
        {"4,4,1\n1,2\nDONE\n", "ONE\n"},
        {"4,4,1\n1,2,", ""},
    };
    for (const auto& [body, remaining] : cases) {
        BoardRead r = readBody(body);
        EXPECT_EQ(r.error, BodyError::BAD_LINE) << body;
        EXPECT_EQ(r.remaining, remaining) << body;
    }
}

// Where a stone line or the closing line belongs, only "DONE" in capitals, alone on its line,
// closes the body. Leading or trailing blanks, lower case, a lone CR and the end of input all give
// NO_DONE.
TEST(ReadBoard, RejectsAClosingLineOtherThanDone) {
    for (const char* body : {" DONE\n", "DONE \n", "DONEX\n", "done\n", "DON\n", "\nDONE\n", "END\n", "",
                             "1,1,1\n", "1,1,1\nDONE \n", "DONE\rX\n", "DONEDONEDONE\n"}) {
        BoardRead r = readBody(body);
        EXPECT_EQ(r.error, BodyError::NO_DONE) << body;
    }
}

// The fours are written by setUpPosition rather than played, so this checks that set-up alone
// makes the forced reply visible to generateCandidates.
TEST(ReadBoard, ThreatsStandingInThePositionAreListedAtOnce) {
    // The opponent's four (blocked at x 4 by the brain) must be blocked at x 9,
    // and the brain's own four must be completed: both are seen right after the
    // body, without waiting for a later stone to touch them.
    CandidateList list{};
    // Owner 2 holds x 5 to 8 on row 5, and owner 1 blocks x 4, so x 9 is the one square that stops
    // five.
    BoardRead block = readBody("5,5,2\n6,5,2\n7,5,2\n8,5,2\n4,5,1\n10,15,1\n12,15,1\nDONE\n");
    ASSERT_TRUE(block.ok);
    EXPECT_EQ(generateCandidates(*block.board, list), VERDICT_OPEN);
    EXPECT_EQ(std::vector<int>(list.squares, list.squares + list.count),
              std::vector<int>{squareOf(9, 5)});

    // Colours swapped: owner 1's four makes (9,5) a winning square, reported as VERDICT_WIN.
    BoardRead win = readBody("5,5,1\n6,5,1\n7,5,1\n8,5,1\n4,5,2\n10,15,2\n12,15,2\n14,15,2\nDONE\n");
    ASSERT_TRUE(win.ok);
    EXPECT_EQ(generateCandidates(*win.board, list), VERDICT_WIN);
    EXPECT_EQ(std::vector<int>(list.squares, list.squares + list.count),
              std::vector<int>{squareOf(9, 5)});
    EXPECT_EQ(win.board->checkConsistency(), nullptr);
}

} // namespace
} // namespace kelmo

namespace kelmo {
namespace {

// The pro loop's readers: words in either case, what is left of a keyword's
// line, a number further along the same line, the ordered move list of
// SWAP2BOARD and the bodies read to their done and dropped.
TEST(ReadKeyword, IgnoringCaseMatchesAnyMixAndTellsHowTheWordEnded) {
    // With ignoreCase true, any mix of case matches the upper-case table. lastTerminator reports
    // what ended the word, a folded CR LF counting as '\n'. skipRestOfLine adds nothing when that
    // was already the line feed, so "yxstop\nEND\n" leaves "END\n".
    const char* const upper[] = {"YXSTOP", "START", "END"};
    const struct {
        std::string input;
        int expected;
        int terminator;
        std::string restOfLineLeft;  // after skipRestOfLine
    } cases[] = {
        {"yxstop\nEND\n", 0, '\n', "END\n"},
        {"YxStOp now\nEND\n", 0, ' ', "END\n"},
        {"start 20 20\nEND\n", 1, ' ', "END\n"},
        {"eNd\r\nX\r\n", 2, '\n', "X\n"},
        {"ends\nX\n", -1, '\n', "X\n"},
        {"en\nX\n", -1, '\n', "X\n"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        InputScanner scanner(in);
        EXPECT_EQ(scanner.readKeyword(upper, 3, true), c.expected) << c.input;
        EXPECT_EQ(scanner.lastTerminator(), c.terminator) << c.input;
        scanner.skipRestOfLine();
        EXPECT_EQ(rest(scanner), c.restOfLineLeft) << c.input;
    }
    // Without ignoreCase the table's case is the only one.
    std::istringstream in("yxstop\n");
    InputScanner scanner(in);
    EXPECT_EQ(scanner.readKeyword(upper, 3), -1);
}

// Spaces and tabs are consumed before the look, since they do not come back from rest(). The line
// feed is never consumed, and a non-digit stays in place; "  \r\n3" leaves "\n3" because the CR is
// folded.
TEST(NextOnLineIsDigit, SkipsSpacesAndTabsButNeverTheLineEnd) {
    const struct {
        std::string input;
        bool digit;
        std::string remaining;
    } cases[] = {
        {" 15\n", true, "15\n"}, {"\t \t7", true, "7"}, {"\n15\n", false, "\n15\n"},
        {"  x 1\n", false, "x 1\n"}, {"", false, ""}, {"  \r\n3", false, "\n3"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        InputScanner scanner(in);
        EXPECT_EQ(scanner.nextOnLineIsDigit(), c.digit) << '"' << c.input << '"';
        EXPECT_EQ(rest(scanner), c.remaining) << '"' << c.input << '"';
    }
}

// Unlike readBoardBody, every error still reads through the done line, so each failing row leaves
// "X". DONE matches in any case with blanks around it. A third field is read and ignored, but a
// fourth field, a repeated square, an empty field or a sign refuses the whole list.
TEST(ReadMoveList, TakesTwoOrThreeFieldsInOrderAndAlwaysReadsToDone) {
    const struct {
        const char* name;
        std::string input;
        BodyError error;
        std::vector<int> squares;
        std::string remaining;
    } cases[] = {
        {"empty", "DONE\nEND\n", BodyError::NONE, {}, "END\n"},
        {"two fields in order", "10,10\n11,9\n12,12\ndone\nX", BodyError::NONE,
         {squareOf(10, 10), squareOf(11, 9), squareOf(12, 12)}, "X"},
        {"field ignored, blanks around", " 3 , 4 ,1\n5,6,2 \n Done \nX", BodyError::NONE,
         {squareOf(3, 4), squareOf(5, 6)}, "X"},
        {"CR LF", "0,0\r\n19,19\r\nDONE\r\nX", BodyError::NONE, {squareOf(0, 0), squareOf(19, 19)}, "X"},
        {"off the board", "20,1\n1,1\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"a square twice", "1,1\n1,1\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"one field", "7\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"four fields", "1,2,1,1\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"a letter", "1,a\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"empty field", "1,,2\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"negative", "-1,2\nDONE\nX", BodyError::BAD_LINE, {}, "X"},
        {"no done", "1,1\n2,2\n", BodyError::NO_DONE, {}, ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        InputScanner scanner(in);
        const MoveListBody body = readMoveList(scanner, BOARD_SIZE);
        EXPECT_EQ(body.error, c.error) << c.name;
        // On an error the list's content is not checked.
        if (c.error == BodyError::NONE) {
            EXPECT_EQ(body.squares, c.squares) << c.name;
        }
        EXPECT_EQ(rest(scanner), c.remaining) << c.name;
    }
}

// Lines are discarded unparsed until one that reads "done" in any case once its blanks are set
// aside; "donex" does not count. Without such a line the rest of the input is consumed.
TEST(SkipBody, ReadsThroughTheDoneLineInAnyCase) {
    const struct {
        std::string input;
        std::string remaining;
    } cases[] = {
        {"10,10\n11,11\ndone\nyxstop\n", "yxstop\n"},
        {"DONE\nX", "X"},
        {"  Done  \r\nX", "X"},
        {"donex\n1,1\nDONE\nX", "X"},
        {std::string(5000, '7') + "\ndone\nX", "X"},
        {"1,1\n2,2", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        InputScanner scanner(in);
        skipBody(scanner);
        // Trimmed to 40 characters so the 5000-digit case keeps its failure message short.
        EXPECT_EQ(rest(scanner), c.remaining) << c.input.substr(0, 40);
    }
}

// The readers number squares on the grid of the brain they read for and refuse
// a coordinate past it: the same text is a square of the pro brain's grid and
// a bad line for the exact brain's.
TEST(ReadOnAGrid, NumbersSquaresOnTheGridAndRefusesCoordinatesPastIt) {
    // Each row goes to all three readers with the same grid width: the BOARD_SIZE grid refuses
    // coordinate 20, and PRO_GRID accepts 21 but refuses 22.
    const struct {
        const char* text;  // one body line
        int grid;
        bool ok;
        int square;
    } cases[] = {
        {"19,19", BOARD_SIZE, true, squareOf(19, 19)},
        {"20,0", BOARD_SIZE, false, 0},
        {"0,20", BOARD_SIZE, false, 0},
        {"19,19", PRO_GRID, true, proSquareOf(19, 19)},
        {"20,0", PRO_GRID, true, proSquareOf(20, 0)},
        {"21,21", PRO_GRID, true, proSquareOf(21, 21)},
        {"3,21", PRO_GRID, true, proSquareOf(3, 21)},
        {"22,0", PRO_GRID, false, 0},
        {"0,22", PRO_GRID, false, 0},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.text) + " on grid " + std::to_string(c.grid);
        {
            std::istringstream in(std::string(c.text) + ",1\nDONE\n");
            InputScanner scanner(in);
            const BoardBody body = readBoardBody(scanner, c.grid);
            EXPECT_EQ(body.error == BodyError::NONE, c.ok) << where;
            if (c.ok) {
                ASSERT_EQ(body.stones.size(), 1u) << where;
                EXPECT_EQ(body.stones[0].square, c.square) << where;
            }
        }
        {
            std::istringstream in(std::string(c.text) + "\nDONE\n");
            InputScanner scanner(in);
            const MoveListBody body = readMoveList(scanner, c.grid);
            EXPECT_EQ(body.error == BodyError::NONE, c.ok) << where;
            if (c.ok) {
                EXPECT_EQ(body.squares, std::vector<int>{c.square}) << where;
            }
        }
        {
            std::istringstream in(std::string(c.text) + "\n");
            InputScanner scanner(in);
            // Left unset because they are read only after readColumnRow succeeds.
            std::int32_t column, row;
            EXPECT_EQ(readColumnRow(scanner, column, row, c.grid), c.ok) << where;
            if (c.ok) {
                // This requires squareOf and proSquareOf to number squares as row * grid + column,
                // so all three readers agree. For example, "3,21" on PRO_GRID is 21 * PRO_GRID +
                // 3.
                EXPECT_EQ(row * c.grid + column, c.square) << where;
            }
        }
    }
}

} // namespace
} // namespace kelmo
