// Stands in for the program that the shell starts to open a file: writes the
// arguments it was given, as UTF-8 each followed by a NUL, to the first argument's
// path + ".opened".

#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::string record;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (!argument.empty()) {
      const int size = static_cast<int>(argument.size());
      const int needed = ::WideCharToMultiByte(CP_UTF8, 0, argument.data(), size, nullptr, 0, nullptr, nullptr);
      std::string text(static_cast<std::size_t>(needed), '\0');
      ::WideCharToMultiByte(CP_UTF8, 0, argument.data(), size, text.data(), needed, nullptr, nullptr);
      record += text;
    }
    record += '\0';
  }
  // Written under another name first, so a reader never sees half a record.
  const std::wstring done = std::wstring(argv[1]) + L".opened";
  const std::wstring partial = done + L".partial";
  HANDLE file =
      ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  ::CloseHandle(file);
  return ::MoveFileW(partial.c_str(), done.c_str()) ? 0 : 4;
}
