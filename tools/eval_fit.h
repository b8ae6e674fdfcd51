// Fitting evaluation values to game results: which recorded games a five decided, and a logistic
// regression of each position's result on its features. kelmo-pro-bench --fit uses it, over the games
// tools/game_records.h reads, to tune the pro brain's shape values. Header-only, free of the engine, so
// that tests can feed it made-up samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "labelled_positions.h"

namespace kelmo::fit {

// The player (0 black, 1 white) whose last stone completed five, or -1 when the game did not end that way
// (a fault, a draw, a cut-off record): only games decided on the board say which positions were better.
inline int winnerByFive(const std::vector<int>& moves) {
    if (moves.empty())
        return -1;
    const std::vector<int> before(moves.begin(), moves.end() - 1);
    return labelled::lineReplays(before, &moves.back(), 1) ? static_cast<int>((moves.size() - 1) % 2) : -1;
}

struct Sample {
    std::vector<float> features;
    float result;  // 1 when the side to move went on to win, 0 when it lost
};

// The same with only the features that are not 0, as (index, value): a position shows a few dozen of the
// hundreds of patterns a learned evaluation weighs.
struct SparseSample {
    std::vector<std::pair<std::uint32_t, float>> features;
    float result;
};

struct Model {
    std::vector<double> weights;
    double bias = 0;
};

inline SparseSample sparse(const Sample& s) {
    SparseSample out{{}, s.result};
    for (std::size_t i = 0; i < s.features.size(); ++i)
        if (s.features[i] != 0)
            out.features.emplace_back(static_cast<std::uint32_t>(i), s.features[i]);
    return out;
}

inline std::vector<SparseSample> sparse(const std::vector<Sample>& samples) {
    std::vector<SparseSample> out;
    out.reserve(samples.size());
    for (const Sample& s : samples)
        out.push_back(sparse(s));
    return out;
}

// The log loss of the model on the samples, plus the L2 penalty on its weights (not the bias).
inline double logLoss(const std::vector<SparseSample>& samples, const Model& model, double l2,
                      std::vector<double>* gradient = nullptr, double* biasGradient = nullptr) {
    const std::size_t n = model.weights.size();
    if (gradient)
        gradient->assign(n, 0.0);
    if (biasGradient)
        *biasGradient = 0;
    double loss = 0;
    for (const SparseSample& s : samples) {
        double z = model.bias;
        for (const auto& [i, x] : s.features)
            z += model.weights[i] * x;
        // log(1 + e^-z) and log(1 + e^z) without overflow for large |z|.
        const double softplusNeg = z > 0 ? std::log1p(std::exp(-z)) : -z + std::log1p(std::exp(z));
        loss += s.result * softplusNeg + (1 - s.result) * (softplusNeg + z);
        const double error = 1 / (1 + std::exp(-z)) - s.result;
        if (gradient)
            for (const auto& [i, x] : s.features)
                (*gradient)[i] += error * x;
        if (biasGradient)
            *biasGradient += error;
    }
    const double count = samples.empty() ? 1.0 : static_cast<double>(samples.size());
    loss /= count;
    if (gradient)
        for (std::size_t i = 0; i < n; ++i)
            (*gradient)[i] = (*gradient)[i] / count + 2 * l2 * model.weights[i];
    if (biasGradient)
        *biasGradient /= count;
    for (double w : model.weights)
        loss += l2 * w * w;
    return loss;
}

inline double logLoss(const std::vector<Sample>& samples, const Model& model, double l2,
                      std::vector<double>* gradient = nullptr, double* biasGradient = nullptr) {
    return logLoss(sparse(samples), model, l2, gradient, biasGradient);
}

// Full-batch Adam from zero: the loss is convex, so the answer depends on the samples alone, not on the
// order they come in.
inline Model fitLogistic(const std::vector<SparseSample>& samples, std::size_t featureCount, double l2 = 1e-4,
                         int iterations = 3000, double rate = 0.01) {
    Model model;
    model.weights.assign(featureCount, 0.0);
    std::vector<double> m(featureCount + 1, 0.0), v(featureCount + 1, 0.0), g;
    double biasGradient = 0;
    constexpr double B1 = 0.9, B2 = 0.999, EPS = 1e-8;
    double b1t = 1, b2t = 1;
    for (int it = 0; it < iterations; ++it) {
        logLoss(samples, model, l2, &g, &biasGradient);
        g.push_back(biasGradient);
        b1t *= B1;
        b2t *= B2;
        for (std::size_t i = 0; i <= featureCount; ++i) {
            m[i] = B1 * m[i] + (1 - B1) * g[i];
            v[i] = B2 * v[i] + (1 - B2) * g[i] * g[i];
            const double step = rate * (m[i] / (1 - b1t)) / (std::sqrt(v[i] / (1 - b2t)) + EPS);
            if (i < featureCount)
                model.weights[i] -= step;
            else
                model.bias -= step;
        }
    }
    return model;
}

inline Model fitLogistic(const std::vector<Sample>& samples, std::size_t featureCount, double l2 = 1e-4,
                         int iterations = 3000, double rate = 0.01) {
    return fitLogistic(sparse(samples), featureCount, l2, iterations, rate);
}

// Choices between moves: in each position the candidate squares, each with a few sparse features, and the
// one that was played. A softmax model scores every candidate by its features and is fitted to put the
// played one first: a move ordering learned from the games' own choices.
struct Choices {
    // Position p's candidates are [first[p], first[p + 1]); chosen[p] is the played one's index among all.
    std::vector<std::uint32_t> first{0};
    std::vector<std::uint32_t> chosen;
    // Candidate c's features are [featureFirst[c], featureFirst[c + 1]) of index and value.
    std::vector<std::uint32_t> featureFirst{0};
    std::vector<std::uint32_t> index;
    std::vector<float> value;

    std::size_t positions() const { return chosen.size(); }
    // Adds a candidate to the position being gathered; endPosition closes it with the played one.
    void addCandidate(std::initializer_list<std::pair<std::uint32_t, float>> features) {
        for (const auto& [i, x] : features) {
            index.push_back(i);
            value.push_back(x);
        }
        featureFirst.push_back(static_cast<std::uint32_t>(index.size()));
    }
    std::uint32_t candidates() const { return static_cast<std::uint32_t>(featureFirst.size() - 1); }
    void endPosition(std::uint32_t playedCandidate) {
        chosen.push_back(playedCandidate);
        first.push_back(candidates());
    }
};

inline double candidateScore(const Choices& c, const Model& model, std::uint32_t candidate) {
    double z = 0;
    for (std::uint32_t f = c.featureFirst[candidate]; f < c.featureFirst[candidate + 1]; ++f)
        z += model.weights[c.index[f]] * c.value[f];
    return z;
}

// The mean of -log(the played move's softmax share) over the positions, plus the L2 penalty on every weight
// but those in [0, unpenalised).
inline double choiceLoss(const Choices& c, const Model& model, double l2, std::size_t unpenalised = 0,
                         std::vector<double>* gradient = nullptr) {
    const std::size_t n = model.weights.size();
    if (gradient)
        gradient->assign(n, 0.0);
    double loss = 0;
    std::vector<double> z;
    for (std::size_t p = 0; p < c.positions(); ++p) {
        const std::uint32_t begin = c.first[p], end = c.first[p + 1];
        z.resize(end - begin);
        double top = -INFINITY;
        for (std::uint32_t k = begin; k < end; ++k)
            top = std::max(top, z[k - begin] = candidateScore(c, model, k));
        double sum = 0;
        for (double& x : z)
            sum += (x = std::exp(x - top));
        loss += std::log(sum) - std::log(z[c.chosen[p] - begin]);
        if (gradient)
            for (std::uint32_t k = begin; k < end; ++k) {
                const double error = z[k - begin] / sum - (k == c.chosen[p] ? 1.0 : 0.0);
                for (std::uint32_t f = c.featureFirst[k]; f < c.featureFirst[k + 1]; ++f)
                    (*gradient)[c.index[f]] += error * c.value[f];
            }
    }
    const double count = c.positions() ? static_cast<double>(c.positions()) : 1.0;
    loss /= count;
    for (std::size_t i = 0; i < n; ++i) {
        const double penalty = i < unpenalised ? 0.0 : l2;
        if (gradient)
            (*gradient)[i] = (*gradient)[i] / count + 2 * penalty * model.weights[i];
        loss += penalty * model.weights[i] * model.weights[i];
    }
    return loss;
}

// The share of positions whose played move the model ranks among its first `width` candidates (ties
// counted against it).
inline double choiceHitRate(const Choices& c, const Model& model, int width) {
    std::size_t hits = 0;
    for (std::size_t p = 0; p < c.positions(); ++p) {
        const double played = candidateScore(c, model, c.chosen[p]);
        int above = 0;
        for (std::uint32_t k = c.first[p]; k < c.first[p + 1]; ++k)
            if (k != c.chosen[p] && candidateScore(c, model, k) >= played)
                ++above;
        hits += above < width;
    }
    return c.positions() ? static_cast<double>(hits) / static_cast<double>(c.positions()) : 0.0;
}

// Full-batch Adam from zero, as fitLogistic: the loss is convex in the weights.
inline Model fitChoices(const Choices& c, std::size_t featureCount, double l2, std::size_t unpenalised = 0,
                        int iterations = 1000, double rate = 0.02) {
    Model model;
    model.weights.assign(featureCount, 0.0);
    std::vector<double> m(featureCount, 0.0), v(featureCount, 0.0), g;
    constexpr double B1 = 0.9, B2 = 0.999, EPS = 1e-8;
    double b1t = 1, b2t = 1;
    for (int it = 0; it < iterations; ++it) {
        choiceLoss(c, model, l2, unpenalised, &g);
        b1t *= B1;
        b2t *= B2;
        for (std::size_t i = 0; i < featureCount; ++i) {
            m[i] = B1 * m[i] + (1 - B1) * g[i];
            v[i] = B2 * v[i] + (1 - B2) * g[i] * g[i];
            model.weights[i] -= rate * (m[i] / (1 - b1t)) / (std::sqrt(v[i] / (1 - b2t)) + EPS);
        }
    }
    return model;
}

} // namespace kelmo::fit
