// A child for the process tests. The first argument names what it does:
//   args ARG...             writes each argument as the C runtime parsed it, each followed by a NUL
//   shell-args ARG...       the same, parsed by CommandLineToArgvW
//   interleave N            writes "out I" to stdout and "err I" to stderr, alternately, N times
//   stdin                   reads standard input to its end and writes how many bytes came
//   exit CODE               ends with that exit code
//   hold-until FILE         runs until FILE exists, then writes "released"
//   grandchild PIDFILE MARK MS  starts "mark" below, sharing its output, then runs until killed
//   mark PIDFILE MARK MS    writes its process id to PIDFILE, waits MS milliseconds, then creates MARK
// Output is written with WriteFile, so no line ending is changed on the way.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void write_to(DWORD which, std::string_view bytes) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), needed, nullptr, nullptr);
  return text;
}

void write_arguments(int count, wchar_t** arguments) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    all += utf8(arguments[i]);
    all += '\0';
  }
  write_to(STD_OUTPUT_HANDLE, all);
}

bool exists(const wchar_t* path) { return ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void create_file(const wchar_t* path, std::string_view content) {
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::wstring quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

// The grandchild gets this process's own output handles, so it keeps the pipes open.
int start_marking_grandchild(const wchar_t* pid_file, const wchar_t* mark, const wchar_t* delay) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = quoted(self) + L" mark " + quoted(pid_file) + L" " + quoted(mark) + L" " + delay;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    return 90;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  write_to(STD_OUTPUT_HANDLE, "started\n");
  ::Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 99;
  const std::wstring_view what = argv[1];
  if (what == L"args") {
    write_arguments(argc - 2, argv + 2);
  } else if (what == L"shell-args") {
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    write_arguments(count - 2, parsed + 2);
    ::LocalFree(parsed);
  } else if (what == L"interleave" && argc == 3) {
    const int times = std::wcstol(argv[2], nullptr, 10);
    for (int i = 0; i < times; ++i) {
      write_to(STD_OUTPUT_HANDLE, "out " + std::to_string(i) + "\n");
      write_to(STD_ERROR_HANDLE, "err " + std::to_string(i) + "\n");
    }
  } else if (what == L"stdin") {
    char buffer[4096];
    DWORD got = 0;
    std::size_t total = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got > 0) total += got;
    write_to(STD_OUTPUT_HANDLE, "read " + std::to_string(total) + "\n");
  } else if (what == L"exit" && argc == 3) {
    return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  } else if (what == L"hold-until" && argc == 3) {
    while (!exists(argv[2])) ::Sleep(20);
    write_to(STD_OUTPUT_HANDLE, "released\n");
  } else if (what == L"grandchild" && argc == 5) {
    return start_marking_grandchild(argv[2], argv[3], argv[4]);
  } else if (what == L"mark" && argc == 5) {
    create_file(argv[2], std::to_string(::GetCurrentProcessId()));
    ::Sleep(std::wcstoul(argv[4], nullptr, 10));
    create_file(argv[3], "written");
  } else {
    return 98;
  }
  return 0;
}
