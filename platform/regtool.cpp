// tenvora-reg: query, set, delete, import and export values of the registry hives from the command
// line (the administrator's way to set "_Locked" values or the drive table).
#include <iostream>

#include "platform/cli/regmodes.h"

int main(int argc, char** argv) {
  return platform::RunRegTool(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                              std::cerr);
}
