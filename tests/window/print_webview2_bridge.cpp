// Writes the WebView2 window's bridge script for the program's operations to the file
// named by its argument, for the page's browser tests.

#include <fstream>
#include <iostream>

#include "shell/bridge.hpp"
#include "window/bridge_script.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmo_print_webview2_bridge <file>\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << velmo::ui::webview2_bridge_script(velmo::api_method_names());
  return out.flush() ? 0 : 1;
}
