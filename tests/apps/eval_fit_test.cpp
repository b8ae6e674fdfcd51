// The evaluation fit's choice of games and its regression: only fives taken as results, and weights
// recovered from samples drawn from a known model.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "eval_fit.h"
#include "game_records.h"

namespace kelmo {
namespace {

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
    std::uint64_t state = 12345;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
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

} // namespace
} // namespace kelmo
