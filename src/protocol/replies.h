// The reply lines both command loops share: the ABOUT line of each brain, the
// move line and the error lines whose wording managers already know.
#pragma once

#include <string>

#include "brain/brain.h"

namespace kelmo {

inline constexpr const char* FATAL_LINE = "ERROR Fatal Error, Protocol Mismatch!";
inline constexpr const char* UNKNOWN_LINE = "ERROR Unknown Command!";
inline constexpr const char* BAD_BODY_LINE = "ERROR Error while updating board!";
inline constexpr const char* NO_MOVE_LINE = "ERROR No empty square left to play!";

// The one board size both brains play on.
constexpr int SUPPORTED_SIZE = 20;

std::string sizeErrorLine();
const char* aboutLine(BrainIdentity identity);
// "column,row" of a square numbered on a grid that wide, or the no-move error
// line for -1.
std::string moveLine(int square, int grid);

} // namespace kelmo
