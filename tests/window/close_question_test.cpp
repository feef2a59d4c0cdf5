// The close question as each kind of page answers it, run in a JavaScriptCore context.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "window/close_question.hpp"
#include "window/gtk/glib_holders.hpp"

namespace velmo::gtk {
namespace {

std::string answer_of(const char* page, std::size_t running) {
  GObjectHolder<JSCContext> context(jsc_context_new());
  const std::string code = std::string("var window = globalThis; var asked = null;") + page + ";" +
                           ui::close_question(running) + " + ' ' + asked";
  GObjectHolder<JSCValue> value(jsc_context_evaluate(context.get(), code.c_str(), -1));
  if (JSCException* exception = jsc_context_get_exception(context.get())) return jsc_exception_get_message(exception);
  GCharHolder text(jsc_value_to_string(value.get()));
  return text.get();
}

TEST(CloseQuestion, OnlyExactlyTrueKeepsTheWindowForThePage) {
  struct Case {
    const char* page;
    const char* answer;
  };
  const Case cases[] = {
      {"window.confirmClose = (n) => { asked = n; return true; }", "true 3"},
      {"window.confirmClose = (n) => { asked = n; return false; }", "false 3"},
      // A page that answers later, or with another truthy value, has not taken the question.
      {"window.confirmClose = (n) => { asked = n; return Promise.resolve(true); }", "false 3"},
      {"window.confirmClose = (n) => { asked = n; return 'yes'; }", "false 3"},
      // A page without the question closes at once.
      {"", "false null"},
      {"window.confirmClose = 1", "false null"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_of(c.page, 3), c.answer) << c.page;
}

}  // namespace
}  // namespace velmo::gtk
