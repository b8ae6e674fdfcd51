/*
 * Reads a reply line as a move "x,y" and rewrites test input so that each line ends in CR LF.
 */
#include "support/protocol_text.h"

#include <regex>

namespace kelmo::test {

bool parseMove(const std::string& line, int& x, int& y, int size) {
    // Each number is 0 or one to two digits without a leading zero, and the whole line must match.
    static const std::regex move("(0|[1-9][0-9]?),(0|[1-9][0-9]?)");
    std::smatch m;
    if (!std::regex_match(line, m, move))
        return false;
    x = std::stoi(m[1]);
    y = std::stoi(m[2]);
    return x < size && y < size;
}

std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace kelmo::test
