// The page side of the bridge, run in a JavaScriptCore context of its own with a
// stand-in message handler, so each promise can be watched as the page sees it.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "window/bridge_script.hpp"
#include "window/gtk/glib_holders.hpp"

namespace velmo::gtk {
namespace {

// The stand-ins answer by what was asked: "echo" resolves with the call, "refuse"
// rejects with a bare text, "clone" throws at once (as the engine does for a value it
// cannot send). Each records the calls it was handed as {method, args}.
constexpr const char* kWebKitStandIn = R"JS(
  var window = globalThis;
  var posted = [];
  window.webkit = { messageHandlers: { velmo: { postMessage(message) {
    posted.push(JSON.stringify(message));
    if (message.method === 'refuse') return Promise.reject('不行');
    if (message.method === 'clone') throw new TypeError('DataCloneError');
    return Promise.resolve(message);
  } } } };
)JS";

// WebView2 answers later, with a message event that carries the call's number.
constexpr const char* kWebView2StandIn = R"JS(
  var window = globalThis;
  var posted = [];
  var ids = [];
  var listeners = [];
  var answer = (data) => Promise.resolve().then(() => listeners.forEach((listener) => listener({ data })));
  window.chrome = { webview: {
    addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    postMessage(message) {
      posted.push(JSON.stringify({ method: message.method, args: message.args }));
      if (message.method === 'clone') throw new TypeError('DataCloneError');
      ids.push(message.id);
      if (message.method === 'refuse') answer({ id: message.id, ok: false, text: '不行' });
      else if (message.method !== 'hold') answer({ id: message.id, ok: true, text: JSON.stringify({ method: message.method, args: message.args }) });
    }
  } };
)JS";

struct Transport {
  const char* name;
  const char* stand_in;
  std::string (*script)(const std::vector<std::string>&);
};

class BridgeScriptTest : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    run(GetParam().stand_in);
    run(GetParam().script({"echo", "refuse", "clone", "hold"}));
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

TEST_P(BridgeScriptTest, ApiHasOneFrozenMethodPerName) {
  EXPECT_EQ(run("JSON.stringify(Object.keys(window.api))"), R"(["echo","refuse","clone","hold"])");
  EXPECT_EQ(run("Object.isFrozen(window.api)"), "true");
  EXPECT_EQ(run("window.api.echo = null; delete window.api.refuse; typeof window.api.echo + typeof window.api.refuse"),
            "functionfunction");
  EXPECT_EQ(run("window.api = {}; typeof window.api.echo"), "function");
  EXPECT_EQ(run("Object.getOwnPropertyDescriptor(window, 'api').configurable"), "false");
}

TEST_P(BridgeScriptTest, CallsPostTheMethodAndEveryArgumentInJsonShape) {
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

TEST_P(BridgeScriptTest, FailuresRejectWithAnError) {
  EXPECT_EQ(settle("window.api.refuse()"), "rejected true 不行");
  // Failures while posting reject too, instead of throwing at the caller.
  EXPECT_EQ(settle("window.api.clone()"), "rejected true DataCloneError");
  EXPECT_EQ(settle("window.api.echo(10n)").rfind("rejected true ", 0), 0u);
  EXPECT_EQ(settle("(() => { const cycle = []; cycle.push(cycle); return window.api.echo(cycle); })()")
                .rfind("rejected true ", 0),
            0u);
  EXPECT_EQ(run("posted.length"), "2") << "values that JSON cannot hold are never posted";
}

INSTANTIATE_TEST_SUITE_P(Windows, BridgeScriptTest,
                         ::testing::Values(Transport{"WebKitGTK", kWebKitStandIn, ui::webkit_bridge_script},
                                           Transport{"WebView2", kWebView2StandIn, ui::webview2_bridge_script}),
                         [](const auto& info) { return std::string(info.param.name); });

using WebView2BridgeScriptTest = BridgeScriptTest;

// Answers come back in any order and only by their number: one for no call, or for a
// call already settled, changes nothing.
TEST_P(WebView2BridgeScriptTest, EachAnswerSettlesOnlyTheCallWithItsNumber) {
  run("var results = []; window.api.hold('a').then(v => results.push('a ' + v), e => results.push('a! ' + e.message));"
      "window.api.hold('b').then(v => results.push('b ' + v), e => results.push('b! ' + e.message));");
  EXPECT_EQ(run("JSON.stringify(ids)"), "[1,2]");
  run(R"(answer({ id: 2, ok: true, text: '"second"' }); answer({ id: 99, ok: true, text: '1' });)"
      "answer({ id: 2, ok: false, text: 'late' }); answer(null); answer('text');");
  EXPECT_EQ(run("JSON.stringify(results)"), R"(["b second"])");
  run("answer({ id: 1, ok: true, text: 'not json' });");
  EXPECT_EQ(run("results[1].startsWith('a! ')"), "true");
}

INSTANTIATE_TEST_SUITE_P(Windows, WebView2BridgeScriptTest,
                         ::testing::Values(Transport{"WebView2", kWebView2StandIn, ui::webview2_bridge_script}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WebView2BridgeScript, DefinesNothingWithoutTheWebView) {
  GObjectHolder<JSCContext> context(jsc_context_new());
  const std::string script = "var window = globalThis;" + ui::webview2_bridge_script({"echo"}) + "typeof window.api";
  GObjectHolder<JSCValue> value(jsc_context_evaluate(context.get(), script.c_str(), -1));
  ASSERT_EQ(jsc_context_get_exception(context.get()), nullptr);
  GCharHolder text(jsc_value_to_string(value.get()));
  EXPECT_STREQ(text.get(), "undefined");
}

}  // namespace
}  // namespace velmo::gtk
