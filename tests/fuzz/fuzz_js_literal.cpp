// Every text literal, evaluated by a real JavaScript engine (one node process kept
// for the whole run), gives back the exact text.

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/js_literal.hpp"
#include "support/hex.hpp"
#include "text/unicode_text.hpp"

namespace {

// node reads one literal per line (literals never hold a raw line break) and
// answers with the UTF-8 bytes of its value in hex, or with the evaluation error,
// so a bad literal fails on its own input rather than on a later one.
constexpr const char* kEvaluator =
    "const rl = require('readline').createInterface({input: process.stdin});"
    "rl.on('line', l => { let a; try { a = Buffer.from(eval(l), 'utf8').toString('hex'); }"
    " catch (e) { a = 'error: ' + e.message; } process.stdout.write(a + '\\n'); });";

class Evaluator {
 public:
  Evaluator() { start(); }

  // The answer, or nothing when node is gone (it is then started afresh).
  std::optional<std::string> evaluate(const std::string& literal) {
    if (std::fputs(literal.c_str(), to_) < 0 || std::fputc('\n', to_) == EOF || std::fflush(to_) != 0) {
      restart();
      return std::nullopt;
    }
    std::string answer;
    int c;
    while ((c = std::fgetc(from_)) != EOF && c != '\n') answer += static_cast<char>(c);
    if (c == EOF) {
      restart();
      return std::nullopt;
    }
    return answer;
  }

 private:
  void start() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("node", "node", "-e", kEvaluator, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }

  void restart() {
    std::fclose(to_);
    std::fclose(from_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    start();
  }

  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A node that died must not kill the fuzzer through a write to its pipe.
  static const bool ignoring_sigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  static Evaluator node;
  (void)ignoring_sigpipe;
  std::string text = velmo::text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string literal = velmo::js_text_literal(text);
  if (literal.find('\n') != std::string::npos) std::abort();
  // A node lost for reasons of its own gets one fresh try; losing it twice on the
  // same literal is a finding.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (auto answer = node.evaluate(literal)) {
      if (*answer != velmo::testing::hex(text)) std::abort();
      return 0;
    }
  }
  std::abort();
}
