// The plot's picture written to a file by the Plot window's own drawing, without a display.
#pragma once

#include "display/plot_picture_writer.h"

namespace ondrel::qt {

// At its first picture, creates a QGuiApplication on the offscreen platform when none runs
// (unless QT_QPA_PLATFORM names another), so that it works without any display.
class QtPlotPictureWriter : public PlotPictureWriter {
public:
    QtPlotPictureWriter();
    ~QtPlotPictureWriter() override;
    std::optional<std::string> write(const PlotScene* scene, int width, int height,
                                     const std::string& path) override;

private:
    struct Application;
    Application* app_ = nullptr;  // only when this writer had to create one
};

}  // namespace ondrel::qt
