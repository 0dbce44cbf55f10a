// Cutting printed lines into zone pieces.
#include "platform/qt/zone_layout.h"

#include "state/printed_line.h"

namespace ondrel::qt {

std::vector<ZonePiece> zonePieces(const std::string& line) {
    std::vector<ZonePiece> pieces;
    std::size_t start = 0;
    auto add = [&](std::size_t end) {
        std::string text = line.substr(start, end - start);
        const auto last = text.find_last_not_of(' ');
        if (last == std::string::npos) return;
        text.erase(last + 1);
        pieces.push_back({static_cast<int>(start / kZoneWidth), std::move(text)});
    };
    for (std::size_t c = kZoneWidth; c < line.size(); c += kZoneWidth) {
        if (line[c - 1] != ' ') continue;
        add(c);
        start = c;
    }
    add(line.size());
    return pieces;
}

}  // namespace ondrel::qt
