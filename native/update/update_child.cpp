// Test helper: runs one update to its end, which ends this process.
// usage: nodara_update_child URL TEMP_FOLDER EXECUTABLE CA_FILE PUBLISHER_PEM_FILE
#include <fstream>
#include <iostream>
#include <sstream>

#include "update/update_commands.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: nodara_update_child URL TEMP EXE CA PUBLISHER_PEM\n";
    return 2;
  }
  std::stringstream pem;
  pem << std::ifstream(argv[5]).rdbuf();
  nodara::update::UpdateSettings settings{pem.str(), argv[2], std::filesystem::path(argv[3]),
                                          std::filesystem::path(argv[4])};
  const auto result = nodara::update::install_update(argv[1], settings);
  std::cerr << result.error_text() << "\n";
  return 3;
}
