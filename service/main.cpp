// tenvora-service: the web service for the reporting programs (report download, submission and
// pull, mail gateway, crash uploads, help pages).
#include <iostream>

#include "service/cli/servicemodes.h"

int main(int argc, char** argv) {
  return service::RunServiceCommand(std::vector<std::string>(argv + 1, argv + argc), std::cin,
                                    std::cout, std::cerr);
}
