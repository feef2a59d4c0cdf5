#include "platform/process.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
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

using windows::Handle;

ProcessError last_error(std::string_view what) {
  return ProcessError{std::string(what) + ": " + windows::system_error_text(::GetLastError())};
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

std::variant<Handle, ProcessError> open_null_input() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle null_input(
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!null_input) return last_error("NUL");
  return null_input;
}

// Everything the child starts stays in the job; closing the job's last handle ends
// them all.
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
    ::TerminateProcess(process.get(), 1);
    return error;
  }
  ::ResumeThread(thread.get());
  return Spawned{std::move(process), std::move(std::get<Handle>(job))};
}

std::variant<int, ProcessError> wait_for(HANDLE process) {
  if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0) return last_error("WaitForSingleObject");
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return last_error("GetExitCodeProcess");
  return static_cast<int>(code);
}

// Reads one stream to its end on its own thread; anonymous pipes cannot be polled.
void drain(HANDLE pipe, BoundedCapture& sink) {
  std::array<char, 65536> buffer;
  DWORD got = 0;
  while (::ReadFile(pipe, buffer.data(), buffer.size(), &got, nullptr)) {
    sink.append(std::string_view(buffer.data(), got));
  }
}

// Counts the streams still open; the caller waits for none, or for its deadline.
class OpenStreams {
 public:
  explicit OpenStreams(int count) : count_(count) {}
  void close_one() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) all_closed_.notify_all();
  }
  bool wait_all_closed_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return all_closed_.wait_until(lock, deadline, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_closed_;
  int count_;
};

}  // namespace

std::variant<CapturedRun, ProcessError> run_captured(const std::vector<std::string>& argv,
                                                     std::chrono::milliseconds limit, unsigned creation_flags) {
  auto out_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&out_pipe)) return *e;
  auto err_pipe = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&err_pipe)) return *e;
  auto& out = std::get<Pipe>(out_pipe);
  auto& err = std::get<Pipe>(err_pipe);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto spawned = spawn(argv, out.write_end.get(), err.write_end.get(), creation_flags);
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  auto& child = std::get<Spawned>(spawned);
  out.write_end.reset();
  err.write_end.reset();

  // A probe prints a line or two; these bounds only matter for a runaway child.
  std::array<BoundedCapture, 2> sinks{BoundedCapture(8 << 20, 64 << 10), BoundedCapture(8 << 20, 64 << 10)};
  std::array<HANDLE, 2> streams{out.read_end.get(), err.read_end.get()};
  OpenStreams open(2);
  std::vector<std::thread> readers;
  try {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      readers.emplace_back([&, i] {
        drain(streams[i], sinks[i]);
        open.close_one();
      });
    }
  } catch (const std::system_error& e) {
    // Ending the tree closes the pipes, so a reader already started returns.
    ::TerminateJobObject(child.job.get(), 1);
    for (auto& reader : readers) reader.join();
    return ProcessError{std::string("thread: ") + e.what()};
  }
  const bool ended = open.wait_all_closed_until(deadline);
  if (!ended) ::TerminateJobObject(child.job.get(), 1);
  for (auto& reader : readers) reader.join();
  auto status = wait_for(child.process.get());
  if (!ended) {
    return ProcessError{"命令超过 " + std::to_string(limit.count() / 1000) + " 秒未结束，已终止: " + argv.front()};
  }
  if (auto* e = std::get_if<ProcessError>(&status)) return *e;
  CapturedRun run;
  run.exit_status = std::get<int>(status);
  run.out = sinks[0].take();
  run.err = sinks[1].take();
  return run;
}

// Dropping a child that was not waited for leaves it running: a waiter keeps its job
// open until it ends, since closing the job would end it.
struct ChildProcess::Native {
  Handle process;
  Handle job;
  Handle output;

  Native(Handle process, Handle job, Handle output)
      : process(std::move(process)), job(std::move(job)), output(std::move(output)) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    output.reset();
    if (!process) return;
    try {
      std::thread([process = std::move(process), job = std::move(job)] {
        ::WaitForSingleObject(process.get(), INFINITE);
      }).detach();
    } catch (...) {
    }
  }
};

std::variant<ChildProcess, ProcessError> ChildProcess::start_merged(const std::vector<std::string>& argv,
                                                                    unsigned creation_flags) {
  auto made = make_pipe();
  if (auto* e = std::get_if<ProcessError>(&made)) return *e;
  auto& pipe = std::get<Pipe>(made);
  auto spawned = spawn(argv, pipe.write_end.get(), pipe.write_end.get(), creation_flags);
  if (auto* e = std::get_if<ProcessError>(&spawned)) return *e;
  auto& child = std::get<Spawned>(spawned);
  return ChildProcess(
      std::make_unique<Native>(std::move(child.process), std::move(child.job), std::move(pipe.read_end)));
}

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::variant<std::size_t, ProcessError> ChildProcess::read(std::span<char> buffer) {
  if (!native_ || !native_->output) return std::size_t{0};
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(native_->output.get(), buffer.data(), wanted, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
      return last_error("ReadFile");
    }
    // A zero-byte write reaches the reader as a zero-byte read, not as the end.
    if (got > 0 || wanted == 0) return std::size_t{got};
  }
}

std::variant<int, ProcessError> ChildProcess::wait() {
  if (!native_ || !native_->process) return ProcessError{"wait: no child"};
  auto status = wait_for(native_->process.get());
  native_->process.reset();
  return status;
}

}  // namespace velmo::platform
