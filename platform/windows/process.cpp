#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bounded_capture.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/system_error_text.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmo::platform {
namespace {

using namespace std::chrono_literals;
using windows::Handle;

// The exit code of every process ended through its job.
constexpr UINT kEndedExitCode = 1;

ProcessError last_error(std::string_view what) {
  return ProcessError{std::string(what) + ": " + windows::system_error_text(::GetLastError())};
}

ProcessError over_limit(std::chrono::milliseconds limit, const std::string& program) {
  return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + program};
}

// Milliseconds left until `deadline`, as a wait takes them; 0 once it has passed.
DWORD millis_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

// The stop request's event, or nothing when it has none (it is then polled).
HANDLE wake_event(const StopRequest* stop) {
  if (stop == nullptr || stop->wake_handle() == -1) return nullptr;
  return reinterpret_cast<HANDLE>(stop->wake_handle());
}

// The child's end is inheritable, the parent's is not; only handles named in the
// child's inherit list actually reach it.
struct Pipe {
  Handle read_end;
  Handle write_end;
};

std::variant<Pipe, ProcessError> make_pipe() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return last_error("CreatePipe");
  Pipe pipe{Handle(read_end), Handle(write_end)};
  if (!::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0)) return last_error("SetHandleInformation");
  return pipe;
}

// The parent's end of a child's output, read with overlapped I/O so that a wait for
// output can also end at a stop request or a deadline (an anonymous pipe cannot).
class OutputReader {
 public:
  enum class Outcome { data, ended, timed_out, woken, failed };
  struct Read {
    Outcome outcome;
    std::size_t bytes = 0;
    DWORD error = 0;
  };

  // A named pipe of a name nobody else can guess; its writing end is for the child.
  static std::variant<std::pair<OutputReader, Handle>, ProcessError> make() {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const std::wstring name = L"\\\\.\\pipe\\velmo-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(entropy()) +
                              std::to_wstring(entropy());
    Handle pipe(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!pipe) return last_error("CreateNamedPipe");
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle child_end(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!child_end) return last_error("CreateFile(pipe)");
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) return last_error("CreateEvent");
    return std::pair<OutputReader, Handle>(OutputReader(std::move(pipe), std::move(event)), std::move(child_end));
  }

  OutputReader() = default;

  bool is_open() const { return static_cast<bool>(pipe_); }
  void close() {
    pipe_.reset();
    event_.reset();
  }

  // Waits up to `timeout` milliseconds for output, or until `wake` (may be null) is
  // signalled. Output that arrived by then is answered even when woken.
  Read read(std::span<char> buffer, HANDLE wake, DWORD timeout) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (wanted == 0) return {Outcome::data};
    for (;;) {
      OVERLAPPED pending{};
      pending.hEvent = event_.get();
      DWORD got = 0;
      DWORD waited = WAIT_OBJECT_0;
      if (!::ReadFile(pipe_.get(), buffer.data(), wanted, &got, &pending)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE) return {Outcome::ended};
        if (error != ERROR_IO_PENDING) return {Outcome::failed, 0, error};
        const std::array<HANDLE, 2> handles{event_.get(), wake};
        waited = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles.data(), FALSE, timeout);
        if (waited != WAIT_OBJECT_0) ::CancelIoEx(pipe_.get(), &pending);
        // The read owns `pending` and the buffer until it has completed or been cancelled.
        if (!::GetOverlappedResult(pipe_.get(), &pending, &got, TRUE)) {
          const DWORD error = ::GetLastError();
          if (error == ERROR_BROKEN_PIPE) return {Outcome::ended};
          if (error != ERROR_OPERATION_ABORTED) return {Outcome::failed, 0, error};
        }
      }
      if (got > 0) return {Outcome::data, got};
      if (waited == WAIT_TIMEOUT) return {Outcome::timed_out};
      if (waited == WAIT_OBJECT_0 + 1) return {Outcome::woken};
      if (waited == WAIT_FAILED) return {Outcome::failed, 0, ::GetLastError()};
      // A zero-byte write reaches the reader as a zero-byte read, not as the end.
    }
  }

  std::size_t read_available(std::span<char> buffer) {
    DWORD available = 0;
    if (!pipe_ || !::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0) return 0;
    const Read got = read(buffer.first(std::min<std::size_t>(buffer.size(), available)), nullptr, 0);
    return got.outcome == Outcome::data ? got.bytes : 0;
  }

 private:
  OutputReader(Handle pipe, Handle event) : pipe_(std::move(pipe)), event_(std::move(event)) {}

  Handle pipe_;
  Handle event_;
};

std::variant<Handle, ProcessError> open_null_input() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_input(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_input) return last_error("NUL");
  return null_input;
}

// Everything the child starts stays in the job; closing the job's last handle ends
// them all, so a child never outlives the program.
std::variant<Handle, ProcessError> make_kill_on_close_job() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return last_error("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return last_error("SetInformationJobObject");
  }
  return job;
}

// Lets only the listed handles reach a child, whatever else this process holds open
// for inheriting at the same moment (another thread's child pipes among them).
class InheritList {
 public:
  static std::variant<InheritList, ProcessError> make(std::vector<HANDLE> handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    InheritList made(std::move(handles), size);
    auto* list = made.list();
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return last_error("InitializeProcThreadAttributeList");
    made.initialized_ = true;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, made.handles_.data(),
                                     made.handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return last_error("UpdateProcThreadAttribute");
    }
    return made;
  }

  InheritList(InheritList&& other) noexcept
      : handles_(std::move(other.handles_)),
        storage_(std::move(other.storage_)),
        initialized_(std::exchange(other.initialized_, false)) {}
  InheritList& operator=(InheritList&&) = delete;
  ~InheritList() {
    if (initialized_) ::DeleteProcThreadAttributeList(list());
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

 private:
  InheritList(std::vector<HANDLE> handles, SIZE_T size) : handles_(std::move(handles)), storage_(size) {}

  // The attribute list points into handles_, which a move leaves in place.
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

struct Spawned {
  Handle process;
  Handle job;
  DWORD id = 0;
};

std::variant<Spawned, ProcessError> spawn(const std::vector<std::string>& argv, HANDLE out, HANDLE err,
                                          unsigned creation_flags) {
  if (argv.empty() || argv.front().empty()) return ProcessError{"无法启动: 空命令"};
  std::vector<std::wstring> arguments;
  for (const auto& argument : argv) {
    // A command line ends at a NUL; the child would see other arguments than these.
    if (argument.find('\0') != std::string::npos)
      return ProcessError{"无法启动 " + argv.front() + ": 参数中含有空字符"};
    arguments.push_back(windows::to_wide(argument));
  }
  std::wstring line = windows::command_line(arguments);

  auto null_input = open_null_input();
  if (auto* e = std::get_if<ProcessError>(&null_input)) return *e;
  const HANDLE input = std::get<Handle>(null_input).get();
  std::vector<HANDLE> inherited{input, out};
  if (err != out) inherited.push_back(err);
  auto inherit_list = InheritList::make(std::move(inherited));
  if (auto* e = std::get_if<ProcessError>(&inherit_list)) return *e;
  auto job = make_kill_on_close_job();
  if (auto* e = std::get_if<ProcessError>(&job)) return *e;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  startup.lpAttributeList = std::get<InheritList>(inherit_list).list();
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so nothing it starts can escape the job.
  const DWORD flags = creation_flags | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup.StartupInfo,
                        &started)) {
    return ProcessError{"无法启动 " + argv.front() + ": " + windows::system_error_text(::GetLastError())};
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  if (!::AssignProcessToJobObject(std::get<Handle>(job).get(), process.get())) {
    auto error = last_error("AssignProcessToJobObject");
    ::TerminateProcess(process.get(), kEndedExitCode);
    return error;
  }
  ::ResumeThread(thread.get());
  return Spawned{std::move(process), std::move(std::get<Handle>(job)), started.dwProcessId};
}

std::variant<int, ProcessError> exit_code_of(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return last_error("GetExitCodeProcess");
  return static_cast<int>(code);
}

std::variant<int, ProcessError> wait_for(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return last_error("WaitForSingleObject");
  return exit_code_of(process);
}

bool job_has_running_process(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof(accounting),
                                   nullptr)) {
    return false;
  }
  return accounting.ActiveProcesses > 0;
}

// Ends every process of the job, waits for the child and (bounded) for the rest.
std::variant<int, ProcessError> end_tree(HANDLE job, HANDLE process) {
  ::TerminateJobObject(job, kEndedExitCode);
  if (::WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) return last_error("WaitForSingleObject");
  const auto settle = std::chrono::steady_clock::now() + 5s;
  while (job_has_running_process(job) && std::chrono::steady_clock::now() < settle) {
    ::TerminateJobObject(job, kEndedExitCode);
    std::this_thread::sleep_for(10ms);
  }
  return exit_code_of(process);
}

// Counts the streams still open and signals its event once none is, or once the
// caller has seen enough.
class OpenStreams {
 public:
  OpenStreams(int count, Handle all_closed) : count_(count), all_closed_(std::move(all_closed)) {}
  void close_one() {
    if (count_.fetch_sub(1) == 1) ::SetEvent(all_closed_.get());
  }
  void seen_enough() {
    enough_.store(true);
    ::SetEvent(all_closed_.get());
  }
  bool enough() const { return enough_.load(); }
  HANDLE all_closed() const { return all_closed_.get(); }

 private:
  std::atomic<int> count_;
  std::atomic<bool> enough_{false};
  Handle all_closed_;
};

// Reads one stream to its end on its own thread; anonymous pipes cannot be waited on.
// `enough`, when given, sees each piece on this thread until it says yes.
void drain(HANDLE pipe, BoundedCapture& sink, const std::function<bool(std::string_view)>& enough, OpenStreams& open) {
  std::array<char, 65536> buffer;
  DWORD got = 0;
  while (::ReadFile(pipe, buffer.data(), buffer.size(), &got, nullptr)) {
    // Once the caller has seen enough nothing more is kept, from either stream.
    if (open.enough()) return;
    const std::string_view piece(buffer.data(), got);
    sink.append(piece);
    if (enough && enough(piece)) {
      open.seen_enough();
      return;
    }
  }
}

enum class CaptureEnd { complete, enough, over_limit, stopped, failed };

// Waits until both streams are closed, the deadline passes or a stop is requested.
CaptureEnd wait_for_streams(const OpenStreams& open, std::chrono::steady_clock::time_point deadline,
                            const StopRequest* stop) {
  const HANDLE wake = wake_event(stop);
  const std::array<HANDLE, 2> handles{open.all_closed(), wake};
  for (;;) {
    if (stop != nullptr && stop->requested()) return CaptureEnd::stopped;
    DWORD timeout = millis_until(deadline);
    // Without a wake event a stop is noticed at the latest after this long.
    if (stop != nullptr && wake == nullptr) timeout = std::min<DWORD>(timeout, 100);
    const DWORD waited = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles.data(), FALSE, timeout);
    if (waited == WAIT_OBJECT_0) return open.enough() ? CaptureEnd::enough : CaptureEnd::complete;
    if (waited == WAIT_FAILED) return CaptureEnd::failed;
    if (waited == WAIT_TIMEOUT && std::chrono::steady_clock::now() >= deadline) return CaptureEnd::over_limit;
  }
}

}  // namespace

std::variant<CapturedRun, ProcessError, Stopped> run_captured(const std::vector<std::string>& argv,
                                                              std::chrono::milliseconds limit, unsigned creation_flags,
                                                              const StopRequest* stop,
                                                              const std::function<bool(std::string_view)>& enough) {
  auto out_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&out_pipe)) return *e;
  auto err_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&err_pipe)) return *e;
  auto& out = std::get<Pipe>(out_pipe);
  auto& err = std::get<Pipe>(err_pipe);
  Handle all_closed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!all_closed) return last_error("CreateEvent");
  OpenStreams open(2, std::move(all_closed));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto spawned = spawn(argv, out.write_end.get(), err.write_end.get(), creation_flags);
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  auto& child = std::get<Spawned>(spawned);
  out.write_end.reset();
  err.write_end.reset();

  // A probe prints a line or two; these bounds only matter for a runaway child.
  std::array<BoundedCapture, 2> sinks{BoundedCapture(8 << 20, 64 << 10), BoundedCapture(8 << 20, 64 << 10)};
  std::array<HANDLE, 2> streams{out.read_end.get(), err.read_end.get()};
  std::vector<std::thread> readers;
  try {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      readers.emplace_back([&, i] {
        drain(streams[i], sinks[i], i == 0 ? enough : std::function<bool(std::string_view)>(), open);
        open.close_one();
      });
    }
  } catch (const std::system_error& e) {
    // Ending the tree closes the pipes, so a reader already started returns.
    (void)end_tree(child.job.get(), child.process.get());
    for (auto& reader : readers) reader.join();
    return ProcessError{std::string("thread: ") + e.what()};
  }
  const CaptureEnd end = wait_for_streams(open, deadline, stop);
  std::variant<int, ProcessError> status =
      end == CaptureEnd::complete ? wait_for(child.process.get()) : end_tree(child.job.get(), child.process.get());
  for (auto& reader : readers) reader.join();
  CapturedRun run;
  switch (end) {
    case CaptureEnd::complete:
      break;
    case CaptureEnd::enough:
      run.ended_early = true;
      break;
    case CaptureEnd::over_limit:
      return over_limit(limit, argv.front());
    case CaptureEnd::stopped:
      return Stopped{};
    case CaptureEnd::failed:
      return ProcessError{"WaitForMultipleObjects: " + windows::system_error_text(::GetLastError())};
  }
  if (auto* e = std::get_if<ProcessError>(&status)) return *e;
  run.exit_status = std::get<int>(status);
  run.out = sinks[0].take();
  run.err = sinks[1].take();
  return run;
}

std::variant<int, ProcessError> run_streamed(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                             unsigned creation_flags,
                                             const std::function<void(std::string_view)>& on_output) {
  auto made = OutputReader::make();
  if (auto* e = std::get_if<ProcessError>(&made)) return *e;
  auto& [output, child_end] = std::get<std::pair<OutputReader, Handle>>(made);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto spawned = spawn(argv, child_end.get(), child_end.get(), creation_flags);
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  auto& child = std::get<Spawned>(spawned);
  child_end.reset();

  std::array<char, 16384> buffer;
  for (;;) {
    const auto got = output.read(buffer, nullptr, millis_until(deadline));
    if (got.outcome == OutputReader::Outcome::ended) break;
    if (got.outcome == OutputReader::Outcome::timed_out) {
      (void)end_tree(child.job.get(), child.process.get());
      return over_limit(limit, argv.front());
    }
    if (got.outcome == OutputReader::Outcome::failed) {
      (void)end_tree(child.job.get(), child.process.get());
      return ProcessError{"ReadFile: " + windows::system_error_text(got.error)};
    }
    if (got.outcome != OutputReader::Outcome::data) continue;
    try {
      on_output(std::string_view(buffer.data(), got.bytes));
    } catch (...) {
      (void)end_tree(child.job.get(), child.process.get());
      throw;
    }
  }
  // A child may close its output and still linger; the limit holds until it has ended.
  const DWORD waited = ::WaitForSingleObject(child.process.get(), millis_until(deadline));
  if (waited == WAIT_OBJECT_0) return exit_code_of(child.process.get());
  (void)end_tree(child.job.get(), child.process.get());
  if (waited == WAIT_TIMEOUT) return over_limit(limit, argv.front());
  return last_error("WaitForSingleObject");
}

// Dropping a child that was not waited for ends its whole job, as stop() does; once
// the object goes, closing the job also ends whatever the child left running.
struct ChildProcess::Native {
  Handle process;
  Handle job;
  OutputReader output;
  int id = -1;

  Native(Spawned spawned, OutputReader output)
      : process(std::move(spawned.process)),
        job(std::move(spawned.job)),
        output(std::move(output)),
        id(static_cast<int>(spawned.id)) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    output.close();
    if (process) (void)end_tree(job.get(), process.get());
  }
};

std::variant<ChildProcess, ProcessError> ChildProcess::start_merged(const std::vector<std::string>& argv,
                                                                    unsigned creation_flags) {
  auto made = OutputReader::make();
  if (auto* e = std::get_if<ProcessError>(&made)) return *e;
  auto& [output, child_end] = std::get<std::pair<OutputReader, Handle>>(made);
  auto spawned = spawn(argv, child_end.get(), child_end.get(), creation_flags);
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  child_end.reset();
  // Should the allocation fail, the job's handle closes with `spawned` and ends the child.
  return ChildProcess(std::make_unique<Native>(std::move(std::get<Spawned>(spawned)), std::move(output)));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

int ChildProcess::process_group() const { return native_ && native_->process ? native_->id : -1; }

namespace {

// Without `stop` the read waits for data or the end; with it, a stop request also ends the wait.
std::variant<std::size_t, ProcessError, Stopped> read_output(OutputReader& output, std::span<char> buffer,
                                                             const StopRequest* stop) {
  const HANDLE wake = wake_event(stop);
  // Without a wake event a stop is noticed at the latest after this long.
  const DWORD wait = stop != nullptr && wake == nullptr ? 100 : INFINITE;
  for (;;) {
    if (stop != nullptr && stop->requested()) return Stopped{};
    const auto got = output.read(buffer, wake, wait);
    switch (got.outcome) {
      case OutputReader::Outcome::data:
        return got.bytes;
      case OutputReader::Outcome::ended:
        return std::size_t{0};
      case OutputReader::Outcome::failed:
        return ProcessError{"ReadFile: " + windows::system_error_text(got.error)};
      case OutputReader::Outcome::timed_out:
      case OutputReader::Outcome::woken:
        break;
    }
  }
}

}  // namespace

std::variant<std::size_t, ProcessError> ChildProcess::read(std::span<char> buffer) {
  if (!native_ || !native_->output.is_open()) return std::size_t{0};
  auto got = read_output(native_->output, buffer, nullptr);
  if (auto* e = std::get_if<ProcessError>(&got)) return *e;
  return std::get<std::size_t>(got);
}

std::variant<std::size_t, ProcessError, Stopped> ChildProcess::read(std::span<char> buffer, const StopRequest& stop) {
  if (!native_ || !native_->output.is_open()) return std::size_t{0};
  return read_output(native_->output, buffer, &stop);
}

std::size_t ChildProcess::read_available(std::span<char> buffer) {
  if (!native_) return 0;
  return native_->output.read_available(buffer);
}

std::variant<int, ProcessError> ChildProcess::wait() {
  if (!native_ || !native_->process) return ProcessError{"wait: no child"};
  auto status = wait_for(native_->process.get());
  native_->process.reset();
  return status;
}

std::variant<int, ProcessError> ChildProcess::stop(std::chrono::milliseconds /*grace*/) {
  if (!native_ || !native_->process) return ProcessError{"stop: no child"};
  auto status = end_tree(native_->job.get(), native_->process.get());
  native_->process.reset();
  return status;
}

StopRequest::StopRequest() {
  if (HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr)) wake_ = reinterpret_cast<std::intptr_t>(event);
}

StopRequest::~StopRequest() {
  if (wake_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(wake_));
}

void StopRequest::request() noexcept {
  requested_.store(true, std::memory_order_release);
  if (wake_ != -1) ::SetEvent(reinterpret_cast<HANDLE>(wake_));
}

}  // namespace velmo::platform
