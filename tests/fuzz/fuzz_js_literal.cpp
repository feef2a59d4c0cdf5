// Every text literal, evaluated by a real JavaScript engine (one node process kept
// for the whole run), gives back the exact text.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/unicode_text.hpp"
#include "shell/js_literal.hpp"
#include "support/hex.hpp"

namespace {

// node reads one literal per line (literals never hold a raw line break) and
// answers with the UTF-8 bytes of its value in hex, or with the evaluation error,
// so a bad literal fails on its own input rather than on a later one.
constexpr const char* kEvaluator =
    "const rl = require('readline').createInterface({input: process.stdin});"
    "rl.on('line', l => { let a; try { a = Buffer.from(eval(l), 'utf8').toString('hex'); }"
    " catch (e) { a = 'error: ' + e.message; } process.stdout.write(a + '\\n'); });";

struct Evaluator {
  FILE* to = nullptr;
  FILE* from = nullptr;

  Evaluator() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("node", "node", "-e", kEvaluator, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = fdopen(in[1], "w");
    from = fdopen(out[0], "r");
  }

  std::string evaluate(const std::string& literal) {
    std::fputs(literal.c_str(), to);
    std::fputc('\n', to);
    std::fflush(to);
    std::string answer;
    for (int c; (c = std::fgetc(from)) != EOF && c != '\n';) answer += static_cast<char>(c);
    return answer;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Evaluator node;
  std::string text = velmo::text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string literal = velmo::js_text_literal(text);
  if (literal.find('\n') != std::string::npos) std::abort();
  if (node.evaluate(literal) != velmo::testing::hex(text)) std::abort();
  return 0;
}
