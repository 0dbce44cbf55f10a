// ondrel-sim's entry point: the arguments are the commands.
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli.h"

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return ondrel::runCli(std::move(args), std::cout, std::cerr);
}
