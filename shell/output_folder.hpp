#pragma once
// The folder a download writes into and the page opens.

#include <string>

namespace velmo {

// The trimmed folder text, or `default_folder` when blank; created with its parents.
// Throws std::exception with a readable message when the text holds a NUL or the
// folder cannot be created.
std::string prepare_output_folder(const std::string& text, const std::string& default_folder);

}  // namespace velmo
