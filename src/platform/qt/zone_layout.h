// Where the pieces of a printed line stand when the font is proportional.
#pragma once

#include <string>
#include <vector>

namespace ondrel::qt {

// A printed line cut at the 14-character zone boundaries that an item starts on, that is
// every boundary with a blank just before it. Each piece keeps its leading blanks (the sign
// place of a number) and loses its trailing ones; pieces of blanks only are left out.
struct ZonePiece {
    int zone = 0;  // the zone whose start the piece's first character stands on
    std::string text;
    friend bool operator==(const ZonePiece&, const ZonePiece&) = default;
};

std::vector<ZonePiece> zonePieces(const std::string& line);

}  // namespace ondrel::qt
