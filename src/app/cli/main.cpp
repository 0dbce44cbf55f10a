// ondrel-sim's entry point: the arguments are the commands.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#ifdef ONDREL_PLOT_PICTURES
#include "display/qt/qt_plot_picture_writer.h"
#endif

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef ONDREL_PLOT_PICTURES
    ondrel::qt::QtPlotPictureWriter pictures;  // plot-image, drawn as the Plot window draws
    return ondrel::runCli(std::move(args), std::cout, std::cerr, &pictures);
#else
    return ondrel::runCli(std::move(args), std::cout, std::cerr);
#endif
}
