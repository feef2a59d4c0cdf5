// The page side of the bridge, run in a JavaScriptCore context of its own with a
// stand-in message handler, so each promise can be watched as the page sees it.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "platform/linux/glib_holders.hpp"
#include "platform/linux/page_bridge.hpp"

namespace velmo::gtk {
namespace {

class BridgeScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler answers by what was asked: "echo" resolves with the message,
    // "refuse" rejects with a bare text (as WebKit does), "clone" throws at once.
    run(R"JS(
      var window = globalThis;
      var posted = [];
      window.webkit = { messageHandlers: { velmo: { postMessage(message) {
        posted.push(JSON.stringify(message));
        if (message.method === 'refuse') return Promise.reject('不行');
        if (message.method === 'clone') throw new TypeError('DataCloneError');
        return Promise.resolve(message);
      } } } };
    )JS");
    run(bridge_script({"echo", "refuse", "clone"}));
  }

  std::string run(const std::string& code) {
    GObjectHolder<JSCValue> value(jsc_context_evaluate(context_.get(), code.c_str(), -1));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      ADD_FAILURE() << jsc_exception_get_message(exception) << " in: " << code;
      jsc_context_clear_exception(context_.get());
      return {};
    }
    GCharHolder text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
  }

  // Settles the promise that `call` returns and describes how it settled.
  std::string settle(const std::string& call) {
    run("var outcome = 'pending'; Promise.resolve().then(() => " + call +
        ").then(v => { outcome = 'resolved ' + JSON.stringify(v); },"
        "       e => { outcome = 'rejected ' + (e instanceof Error) + ' ' + e.message; });");
    return run("outcome");
  }

  GObjectHolder<JSCContext> context_{jsc_context_new()};
};

TEST_F(BridgeScriptTest, ApiHasOneFrozenMethodPerName) {
  EXPECT_EQ(run("JSON.stringify(Object.keys(window.api))"), R"(["echo","refuse","clone"])");
  EXPECT_EQ(run("Object.isFrozen(window.api)"), "true");
  EXPECT_EQ(run("window.api.echo = null; delete window.api.refuse; typeof window.api.echo + typeof window.api.refuse"),
            "functionfunction");
  EXPECT_EQ(run("window.api = {}; typeof window.api.echo"), "function");
  EXPECT_EQ(run("Object.getOwnPropertyDescriptor(window, 'api').configurable"), "false");
}

TEST_F(BridgeScriptTest, CallsPostTheMethodAndEveryArgumentInJsonShape) {
  struct Case {
    const char* call;
    const char* outcome;
  };
  const Case cases[] = {
      {"window.api.echo('链接', true, '')", R"(resolved {"method":"echo","args":["链接",true,""]})"},
      {"window.api.echo()", R"(resolved {"method":"echo","args":[]})"},
      {"window.api.echo(undefined, () => 1, NaN, {a: undefined, b: [1.5]})",
       R"(resolved {"method":"echo","args":[null,null,null,{"b":[1.5]}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(c.call), c.outcome) << c.call;
  EXPECT_EQ(run("posted.length"), "3");
}

TEST_F(BridgeScriptTest, FailuresRejectWithAnError) {
  EXPECT_EQ(settle("window.api.refuse()"), "rejected true 不行");
  // Failures while posting reject too, instead of throwing at the caller.
  EXPECT_EQ(settle("window.api.clone()"), "rejected true DataCloneError");
  EXPECT_EQ(settle("window.api.echo(10n)").rfind("rejected true ", 0), 0u);
  EXPECT_EQ(settle("(() => { const cycle = []; cycle.push(cycle); return window.api.echo(cycle); })()")
                .rfind("rejected true ", 0),
            0u);
  EXPECT_EQ(run("posted.length"), "2") << "values that JSON cannot hold are never posted";
}

}  // namespace
}  // namespace velmo::gtk
