// ProSearch: the pro brain's entry point, a thin front over ProEngine.
#include "alphabeta/pro_search.h"

#include "alphabeta/pro_engine.h"

namespace kelmo {

// Builds the one engine, sized by tableBytes. Every other method only forwards to it, and copying
// is deleted, so engine_ is set for the object's whole life.
ProSearch::ProSearch(std::size_t tableBytes) : engine_(std::make_unique<ProEngine>(tableBytes)) {}

ProSearch::~ProSearch() = default;

void ProSearch::resize(std::size_t tableBytes) { engine_->resize(tableBytes); }

std::size_t ProSearch::tableBytes() const { return engine_->tableBytes(); }

void ProSearch::clear() { engine_->clear(); }

void ProSearch::setBoardSize(int size) { engine_->setBoardSize(size); }

void ProSearch::setRule(Rule rule) { engine_->setRule(rule); }

int ProSearch::boardSize() const { return engine_->boardSize(); }

void ProSearch::setParams(const ProParams& params) { engine_->setParams(params); }

const ProParams& ProSearch::params() const { return engine_->params(); }

void ProSearch::setEvalWeights(const EvalWeights& weights) {
    // A copy of the engine's whole parameter set is taken first because setParams replaces every
    // number at once. Only the evaluation's values change, and every other tuning number keeps the
    // value it had.
    ProParams params = engine_->params();
    params.eval = weights;
    engine_->setParams(params);
}

// Passes the call to the engine unchanged, with banned empty unless the caller names squares.
ProResult ProSearch::search(std::span<const Stone> stones, int sideToMove, const ProLimits& limits,
                            ProProgress* progress, std::span<const std::int16_t> banned) {
    return engine_->search(stones, sideToMove, limits, progress, banned);
}

} // namespace kelmo
