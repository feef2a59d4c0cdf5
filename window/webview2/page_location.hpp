#pragma once
// Where the web view finds the page: the page's folder is mapped onto a host name of
// its own (a name under .invalid never reaches a network), with the page's file:
// address for a runtime that cannot map hosts. Pure; any thread.

#include <string>

namespace velmo::ui::webview2 {

inline constexpr const char* kPageHost = "velmo.invalid";

struct PageLocation {
  std::string folder;    // the page's folder (UTF-8), mapped onto kPageHost
  std::string uri;       // https://velmo.invalid/<file name>
  std::string file_uri;  // file:///<path with '/' separators>
};

// `page_file`: the page's absolute path (UTF-8, either separator). Bytes other than
// letters, digits and -._~ are percent-escaped in the addresses, '/' and a drive's ':' aside.
PageLocation page_location(const std::string& page_file);

}  // namespace velmo::ui::webview2
