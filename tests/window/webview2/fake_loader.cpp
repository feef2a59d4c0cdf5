// A stand-in for WebView2Loader.dll whose environment creation fails as the test asks,
// through VELMO_FAKE_LOADER: "return <hex>" fails the call itself; "call <hex>" hands
// the code to the completion handler (with no environment) and returns S_OK.

#include <unknwn.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

// The completion handler's interface, as far as the loader calls it. Not in an
// unnamed namespace: the compiler would know no class of this file implements it.
struct EnvironmentCompleted : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, IUnknown* environment) = 0;
};

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, IUnknown*, EnvironmentCompleted* handler) {
  const char* how = std::getenv("VELMO_FAKE_LOADER");
  if (how == nullptr || handler == nullptr) return E_INVALIDARG;
  const bool through_handler = std::strncmp(how, "call ", 5) == 0;
  if (!through_handler && std::strncmp(how, "return ", 7) != 0) return E_INVALIDARG;
  const auto result = static_cast<HRESULT>(std::strtoul(how + (through_handler ? 5 : 7), nullptr, 16));
  if (!through_handler) return result;
  handler->Invoke(result, nullptr);
  return S_OK;
}
