// What the bench tools that judge positions with the pro brain's own threat
// search share: a move list set up on the engine's board, from the side to
// move's view or by colour, and the judge's tables and node budgets with its
// one question, does the side to move force a five. Unlike the rest of tools/
// it needs the engine (kelmo_threat): kelmo-pro-bench, kelmo-threat-bench and
// kelmo-tactics use it through kelmo_threat_judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/position_setup.h"
#include "board/shape_board.h"
#include "referee.h"
#include "threat/threat_search.h"

namespace kelmo::judging {

// The tools number squares as the pro brain does, so that moves pass between
// the engine and a referee's board unchanged.
static_assert(referee::GRID == PRO_GRID);

// A judge's transposition tables: every judge sizes them alike, so that the
// tools' figures for the same budgets can be set side by side.
constexpr std::size_t TABLE_BYTES = std::size_t{16} << 20;

// Nodes a single search may take; each tool sets its own (from the command line
// where it lets the user choose).
struct Budgets {
    std::uint64_t vcf;
    std::uint64_t vct;
};

// The stones of a move list (the first player's first) with the side to move
// as player 1, the brain, as a brain receives a position.
inline std::vector<Stone> stonesForMover(const std::vector<int>& moves) {
    const int mover = static_cast<int>(moves.size() % 2);
    std::vector<Stone> stones;
    stones.reserve(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i)
        stones.push_back({moves[i], static_cast<int>(i % 2) == mover ? 1 : 0});
    return stones;
}

// The move list on `board` from the side to move's view: player 1 to move.
inline void setUpForMover(ShapeBoard& board, const std::vector<int>& moves) {
    board.setUp(stonesForMover(moves), 1);
}

// The move list on `board` by colour: the first player's stones as player 0,
// and whoever's turn the count says to move. The threat search's tables and
// its node counts follow the colours, so a tool that reports node counts keeps
// to one of the two views.
inline void setUpByColour(ShapeBoard& board, const std::vector<int>& moves) {
    std::vector<Stone> stones;
    stones.reserve(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i)
        stones.push_back({moves[i], static_cast<int>(i % 2)});
    board.setUp(stones, static_cast<int>(moves.size() % 2));
}

// Does the side to move force a five: by fours alone (VCF), or else with
// threes as well (VCT), each within its budget?
inline bool forcedWin(ThreatSearch& threats, ShapeBoard& board, const Budgets& budgets) {
    return threats.vcf(board, budgets.vcf, nullptr) || threats.vct(board, budgets.vct, nullptr);
}

} // namespace kelmo::judging
