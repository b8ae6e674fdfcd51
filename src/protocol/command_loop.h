// The protocol's command loops: the plain one both brains were built on, and
// the pro brain's, which reads commands while it searches.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace kelmo {

class Brain;
class ProBrain;
struct ProIteration;

// Runs the loop on a brain the caller owns (either brain: the commands, replies
// and error lines are the same for both, the ABOUT line names the brain) until
// END, end of input or a fatal protocol mismatch. Returns the process exit code
// (always 0).
// A brain that searches by iterations has each finished one written as a
// progress line before its move line.
int runCommandLoop(std::istream& in, std::ostream& out, Brain& brain);

// The pro brain's loop: what the plain loop does, in the words GUIs use (any
// case, START with two sizes, RESTART, TAKEBACK, the yx commands, SWAP2BOARD),
// with each search run beside the reader, so that a stop, END or a new
// position ends it at once. Every search request gets exactly one move line;
// END, end of input or a fatal mismatch ends the loop (returns 0) once the
// running search has answered.
int runCommandLoop(std::istream& in, std::ostream& out, ProBrain& brain);

// The progress line of one finished iteration: "MESSAGE depth D", then "eval E"
// or "mate in N" (the brain forces five in N plies) or "mated in N" (the
// opponent does), then "nodes N nps R pv x,y x,y ...", its squares numbered on
// a grid that wide.
std::string progressLine(const ProIteration& iteration, int grid);
// " mate in N", " mated in N" or " eval E", as progress and n-best lines word a score.
void appendScore(std::string& line, int mateIn, int score);
// " x,y" for each square of a principal variation numbered on a grid that wide,
// up to its first square off the grid and at most MAX_PV of them.
void appendPv(std::string& line, const int* pv, int length, int grid);

} // namespace kelmo
