#pragma once
// The window as the report channel sees it: something that runs script text in
// the page.

#include <string>

namespace velmo {

class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  // Any thread. Runs `script` in the page later, on the UI thread; calls made from
  // one thread run in the order they were made. Never throws; a script that cannot
  // be delivered (no page, window gone) is dropped.
  virtual void run_script(std::string script) = 0;
};

}  // namespace velmo
