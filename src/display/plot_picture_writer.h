// Writing the plot's picture to a file, for front ends without a Plot window.
#pragma once

#include <optional>
#include <string>

#include "display/plot_scene.h"

namespace ondrel {

// The drawing of the Plot window at a given size, as an image file: PNG, or PDF when the
// name ends in ".pdf". A front end that can draw supplies one; the rest of the program needs
// no window system for it.
class PlotPictureWriter {
public:
    virtual ~PlotPictureWriter() = default;
    // `scene` empty: the cleared window of a plot that drew nothing. Returns the reason
    // when the file could not be written, nothing when it was.
    virtual std::optional<std::string> write(const PlotScene* scene, int width, int height,
                                             const std::string& path) = 0;
};

}  // namespace ondrel
