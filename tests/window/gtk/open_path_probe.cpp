// open_path_probe CONFIG_ROOT PATH: opens PATH under a desktop configuration in which
// nothing is registered. Prints the failure's message and exits 2 when open_path
// throws; exits 0 when it opened; 1 on a usage or set-up error.

#include <exception>
#include <iostream>

#include "desktop_config.hpp"
#include "window/desktop_services.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: open_path_probe CONFIG_ROOT PATH\n";
    return 1;
  }
  try {
    velmo::testing::write_desktop_config(argv[1], false);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  velmo::testing::use_desktop_config(argv[1]);
  try {
    velmo::make_desktop()->open_path(argv[2]);
  } catch (const std::exception& error) {
    std::cout << error.what() << '\n';
    return 2;
  }
  return 0;
}
