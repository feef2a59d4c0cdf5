// The open action on Windows, against velmo_open_recorder.exe registered for a test
// file type. The registration is machine-wide: wine reads no per-user file types.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/windows/wide_text.hpp"
#include "platform/windows/windows_test_support.hpp"
#include "window/desktop_services.hpp"

namespace velmo {
namespace {

using namespace std::chrono_literals;
using platform::windows::to_utf8;

// The extension key's default value names the type, and the type key holds the command to run. The
// type's name is spelled again in SetUp, so the two spellings must change together.
constexpr const wchar_t* kExtensionKey = L"Software\\Classes\\.velmotest";
constexpr const wchar_t* kTypeKey = L"Software\\Classes\\VelmoTest.Recorded";

void set_default_value(const wchar_t* key, const std::wstring& value) {
  // The null value name sets the key's default value. The size is in bytes and counts the closing
  // NUL: two characters give (2 + 1) * 2 = 6.
  const LSTATUS status = ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, nullptr, REG_SZ, value.c_str(),
                                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) throw std::runtime_error("cannot register the test file type");
}

// The opened program runs as its own process, so its record has to be polled for. After 30 seconds
// without one the stream fails to open and the result is empty, which fails the caller's
// comparison instead of hanging the test.
std::string recorded_when_ready(const std::filesystem::path& record) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  std::ifstream in(record, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OpenAction : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring recorder = testing::beside_this_test(L"velmo_open_recorder.exe").wstring();
    set_default_value(kExtensionKey, L"VelmoTest.Recorded");
    // Both the program and %1 are quoted, since either path may hold spaces that would otherwise
    // split it into several arguments.
    set_default_value((std::wstring(kTypeKey) + L"\\shell\\open\\command").c_str(), L"\"" + recorder + L"\" \"%1\"");
  }
  void TearDown() override {
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kExtensionKey);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTypeKey);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kExtensionKey);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTypeKey);
  }

  testing::WindowsTempFolder folder_;
  std::shared_ptr<Desktop> desktop_ = make_desktop();
};

TEST_F(OpenAction, HandsThePathWholeToTheRegisteredProgram) {
  for (const wchar_t* name : {L"视频 第1集.velmotest", L"100% & ^x 'y' (1).velmotest", L"a  b;c,d=e.velmotest"}) {
    const auto file = folder_.path() / name;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is opened.
    std::ofstream(file).put('x');
    SCOPED_TRACE(to_utf8(file.wstring()));
    desktop_->open_path(to_utf8(file.wstring()));
    const std::string record = recorded_when_ready(file.wstring() + L".opened");
    // The recorder ends each argument with a NUL, so an extra argument would show after the first
    // one. A path cut at a space would put the record under another name and leave this one empty.
    EXPECT_EQ(record, to_utf8(file.wstring()) + '\0') << "the recorder was not started with the path alone";
  }
}

TEST_F(OpenAction, AFileOfNoKnownTypeIsAnError) {
  const auto file = folder_.path() / L"无关联.velmonone";
  std::ofstream(file).put('x');
  EXPECT_THROW(desktop_->open_path(to_utf8(file.wstring())), std::runtime_error);
}

TEST_F(OpenAction, APathHoldingANulIsRefused) {
  const auto file = folder_.path() / L"a.velmotest";
  std::ofstream(file).put('x');
  // The part before the NUL names an existing file of the registered type, so cutting the path
  // there would start the recorder.
  EXPECT_THROW(desktop_->open_path(to_utf8(file.wstring()) + std::string(1, '\0') + "b"), std::runtime_error);
  // A recorder started by mistake gets a second to leave its file before the check.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(std::filesystem::exists(file.wstring() + L".opened"));
}

}  // namespace
}  // namespace velmo
