// The evaluation fit's choice of games and its regressions: only fives taken as results, and weights
// recovered from samples drawn from a known model, for results and for choices between moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "eval_fit.h"
#include "game_records.h"

namespace kelmo {
namespace {

// A small seeded generator, so that the drawn samples are the same on every machine.
struct XorShift {
    std::uint64_t state;
    std::uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

TEST(EvalFit, OnlyAFiveMadeByTheLastStoneDecidesAGame) {
    struct Case {
        const char* what;
        const char* record;
        int winner;
    };
    const Case cases[] = {
        {"black's five on row 10 as the last stone",
         "game 3 opening 2 first B: A wins | 10,10 0,0 11,10 0,2 12,10 0,4 13,10 0,6 14,10", 0},
        {"white's five, completed in the middle of the row",
         "game 1 opening 1 first A: B wins | 0,0 5,5 0,2 6,6 0,4 8,8 0,6 9,9 1,9 7,7", 1},
        {"the first game cut one move short", "game 3 opening 2 first B: A wins | 10,10 0,0 11,10 0,2 12,10 0,4 13,10 0,6",
         -1},
        {"a last stone standing alone", "game 3 opening 2 first B: A wins | 10,10 0,0 11,10 0,2 12,10 0,4 13,10 0,6 15,15",
         -1},
    };
    for (const Case& c : cases) {
        std::vector<int> moves;
        ASSERT_TRUE(records::parse(c.record, moves)) << c.what;
        EXPECT_EQ(fit::winnerByFive(moves), c.winner) << c.what;
    }
    EXPECT_EQ(fit::winnerByFive({}), -1);
}

TEST(EvalFit, RecoversTheWeightsOfTheModelTheResultsWereDrawnFrom) {
    // Outcomes drawn from a known logistic model over small integer features, as shape counts are; the fit
    // must find the weights' signs, their order and roughly their size, and beat the zero model's loss.
    const std::vector<double> truth = {0.8, -0.4, 0.1, 0.0};
    const double bias = 0.3;
    XorShift next{12345};
    std::vector<fit::Sample> samples;
    for (int i = 0; i < 20000; ++i) {
        fit::Sample s{std::vector<float>(truth.size()), 0.0f};
        double z = bias;
        for (std::size_t f = 0; f < truth.size(); ++f) {
            s.features[f] = static_cast<float>(next() % 5);
            z += truth[f] * s.features[f];
        }
        const double p = 1 / (1 + std::exp(-z));
        s.result = static_cast<double>(next() % 1000000) / 1000000 < p ? 1.0f : 0.0f;
        samples.push_back(s);
    }
    const fit::Model model = fit::fitLogistic(samples, truth.size(), 0);
    for (std::size_t f = 0; f < truth.size(); ++f)
        EXPECT_NEAR(model.weights[f], truth[f], 0.06) << "feature " << f;
    EXPECT_NEAR(model.bias, bias, 0.15);
    fit::Model zero;
    zero.weights.assign(truth.size(), 0.0);
    EXPECT_LT(fit::logLoss(samples, model, 0), fit::logLoss(samples, zero, 0) - 0.05);
}

TEST(EvalFit, RecoversTheWeightsOfTheChoiceModelTheMovesWereDrawnFrom) {
    // 15000 positions of 3 to 12 candidates, each candidate with one of five pattern features (as a square's own
    // pattern) and a value feature (as the built-in ordering's), the played one drawn from a softmax over a
    // known model. The fit must find the weights up to the softmax's free shift (pattern 0 is held at 0 by
    // never being a feature), rank the played moves better than the zero model and cost less than it.
    const std::vector<double> truth = {0.5, 0.0, 1.0, -0.7, 2.0, 0.3};  // value, then patterns 1..5
    XorShift next{987654321};
    fit::Choices choices;
    for (int p = 0; p < 15000; ++p) {
        const int n = 3 + static_cast<int>(next() % 10);
        std::vector<double> weight;
        double sum = 0;
        const std::uint32_t first = choices.candidates();
        for (int k = 0; k < n; ++k) {
            const float value = static_cast<float>(next() % 4);
            const std::uint32_t pattern = 1 + static_cast<std::uint32_t>(next() % 5);
            choices.addCandidate({{0, value}, {pattern, 1.0f}});
            weight.push_back(std::exp(truth[0] * value + truth[pattern]));
            sum += weight.back();
        }
        double u = static_cast<double>(next() % 1000000) / 1000000 * sum;
        int played = 0;
        while (played + 1 < n && (u -= weight[played]) > 0)
            ++played;
        choices.endPosition(first + static_cast<std::uint32_t>(played));
    }
    ASSERT_EQ(choices.positions(), 15000u);
    const fit::Model model = fit::fitChoices(choices, truth.size(), 0);
    EXPECT_NEAR(model.weights[0], truth[0], 0.08);
    // Only differences between patterns are identified: compare each with pattern 1.
    for (std::size_t f = 2; f < truth.size(); ++f)
        EXPECT_NEAR(model.weights[f] - model.weights[1], truth[f] - truth[1], 0.1) << "pattern " << f;
    fit::Model zero;
    zero.weights.assign(truth.size(), 0.0);
    EXPECT_LT(fit::choiceLoss(choices, model, 0), fit::choiceLoss(choices, zero, 0) - 0.1);
    EXPECT_GT(fit::choiceHitRate(choices, model, 1), fit::choiceHitRate(choices, zero, 1) + 0.1);
    // A penalty pulls the penalised weights (the patterns') toward 0, the unpenalised one (the value's) not.
    const fit::Model penalised = fit::fitChoices(choices, truth.size(), 0.5, 1);
    double norm = 0, penalisedNorm = 0;
    for (std::size_t f = 1; f < truth.size(); ++f) {
        norm += model.weights[f] * model.weights[f];
        penalisedNorm += penalised.weights[f] * penalised.weights[f];
    }
    EXPECT_LT(penalisedNorm, norm / 4);
    EXPECT_GT(penalised.weights[0], truth[0] / 2);
}

} // namespace
} // namespace kelmo
