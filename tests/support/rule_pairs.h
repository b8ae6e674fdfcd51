// Each rule the engine plays beside the referee's name for it, for the tests
// that hold the engine's reading of a rule against the referee's.
#pragma once

#include "board/rules.h"
#include "referee_rules.h"

namespace kelmo::test {

struct RulePair {
    Rule engine;
    referee::Rule referee;
};

constexpr RulePair RULE_PAIRS[] = {
    {Rule::FREESTYLE, referee::Rule::Freestyle},
    {Rule::STANDARD, referee::Rule::Standard},
    {Rule::RENJU, referee::Rule::Renju},
    {Rule::CARO, referee::Rule::Caro},
};

} // namespace kelmo::test
