/*
 * Builds the close question as JavaScript text; without confirmClose the typeof test yields false
 * instead of throwing.
 */
#include "window/close_question.hpp"

namespace velmo::ui {

std::string close_question(std::size_t running) {
  return "(typeof window.confirmClose === 'function' && window.confirmClose(" + std::to_string(running) + ") === true)";
}

}  // namespace velmo::ui
