// The engine's reading of the rules (board/rules.h) against the referee's, which is
// written separately from the rules' own words: the rule of every INFO value, the
// renju cases that tell real threes from false ones, and every empty square of
// random games of each rule on each board size the brain plays, stones taken back
// as well as played.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "apps/rule_diagram.h"
#include "board/rules.h"
#include "referee_rules.h"
#include "support/renju_cases.h"
#include "support/rule_pairs.h"

namespace kelmo {
namespace {

using referee::Colour;

referee::Rule refereeRule(Rule rule) {
    for (const auto& r : test::RULE_PAIRS)
        if (r.engine == rule)
            return r.referee;
    return referee::Rule::Freestyle;
}

// Black is player 0 on the engine's board, white player 1.
int engineSquare(const referee::Board& b, int square) {
    return proSquareOf(square % b.size(), square / b.size());
}

RuleBoard engineBoard(const referee::Board& b, Rule rule) {
    RuleBoard board(b.size(), rule, 0);
    for (int s = 0; s < b.squares(); ++s)
        if (b.at(s) != Colour::None)
            board.place(engineSquare(b, s), b.at(s) == Colour::Black ? 0 : 1);
    return board;
}

TEST(Rules, InfoValuesPlayTheRefereesRuleAndOnlyTheNamedOnesAreExact) {
    for (std::int64_t value = -3; value <= 40; ++value) {
        const RuleChoice choice = ruleOfInfo(value);
        EXPECT_EQ(refereeRule(choice.rule), referee::ruleFromInfo(value)) << "INFO rule " << value;
        const bool named = value == 0 || value == 1 || value == 2 || value == 4 || value == 8;
        EXPECT_EQ(choice.exact, named) << "INFO rule " << value;
    }
    EXPECT_EQ(ruleOfInfo(std::int64_t{1} << 40).rule, Rule::FREESTYLE);
}

TEST(Rules, RenjuCasesAnswerAsTheReferee) {
    for (const test::RenjuCase& c : test::renjuCases()) {
        SCOPED_TRACE(c.what);
        const auto d = test::ruleDiagram(15, c.diagram, c.x, c.y);
        ASSERT_GE(d.marked, 0);
        RuleBoard board = engineBoard(d.board, Rule::RENJU);
        const int square = engineSquare(d.board, d.marked);
        EXPECT_EQ(board.forbidden(square), c.verdict == referee::Verdict::Forbidden) << test::diagramText(d.board);
        EXPECT_EQ(board.wins(square, 0), c.verdict == referee::Verdict::Win);
        EXPECT_EQ(board.legal(square, 0), c.verdict != referee::Verdict::Forbidden);
        // White is never forbidden, and the rules without forbidden squares forbid nothing.
        EXPECT_TRUE(board.legal(square, 1));
        for (Rule rule : {Rule::FREESTYLE, Rule::STANDARD, Rule::CARO})
            EXPECT_FALSE(engineBoard(d.board, rule).forbidden(square)) << ruleName(rule);
    }
}

// Stones near the centre with now and then one taken back: the shapes the rules
// turn on (fours, threes, long rows, closed ends) come up often.
TEST(Rules, RandomGamesOfEveryRuleAndSizeAgreeWithTheReferee) {
    std::mt19937 random(20261213);
    for (const auto& r : test::RULE_PAIRS) {
        for (int size : {10, 15, 20, 21, 22}) {
            SCOPED_TRACE(std::string(ruleName(r.engine)) + " on " + std::to_string(size));
            for (int game = 0; game < 6; ++game) {
                referee::Board ref(size);
                RuleBoard board(size, r.engine, 0);
                std::vector<int> played;
                const int spread = size / 3;
                for (int ply = 0; ply < 70; ++ply) {
                    if (!played.empty() && random() % 6 == 0) {
                        ref.set(played.back(), Colour::None);
                        board.remove(engineSquare(ref, played.back()));
                        played.pop_back();
                    } else {
                        const int x = size / 2 - spread + static_cast<int>(random() % (2 * spread + 1));
                        const int y = size / 2 - spread + static_cast<int>(random() % (2 * spread + 1));
                        if (x >= size || y >= size || ref.at(x, y) != Colour::None)
                            continue;
                        const Colour mover = played.size() % 2 == 0 ? Colour::Black : Colour::White;
                        ref.set(x, y, mover);
                        board.place(proSquareOf(x, y), mover == Colour::Black ? 0 : 1);
                        played.push_back(ref.square(x, y));
                    }
                    for (int s = 0; s < ref.squares(); ++s) {
                        if (ref.at(s) != Colour::None)
                            continue;
                        const int e = engineSquare(ref, s);
                        for (Colour mover : {Colour::Black, Colour::White}) {
                            referee::Board after = ref;
                            after.set(s, mover);
                            const int player = mover == Colour::Black ? 0 : 1;
                            ASSERT_EQ(board.wins(e, player), referee::wins(after, r.referee, s))
                                << "square " << s << " for player " << player << "\n" << test::diagramText(ref);
                        }
                        ASSERT_EQ(board.forbidden(e), referee::isForbidden(ref, r.referee, Colour::Black, s))
                            << "square " << s << "\n" << test::diagramText(ref);
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace kelmo
