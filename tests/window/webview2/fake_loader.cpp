// A stand-in for WebView2Loader.dll whose environment or view creation fails as the
// test asks, through VELMO_FAKE_LOADER:
//   "return <hex>"       the environment call itself fails
//   "call <hex>"         the environment's completion handler gets the code, no environment
//   "view return <hex>"  an environment whose view creation call fails
//   "view call <hex>"    an environment whose view completion handler gets the code, no view

#include <unknwn.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

// The interfaces as far as the program calls them or the loader calls back. Not in an
// unnamed namespace: the compiler would know no class of this file implements them.
struct CreatedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, IUnknown* created) = 0;
};
struct Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent, CreatedHandler* handler) = 0;
};

namespace {

struct Failure {
  bool through_handler = false;
  HRESULT result = E_INVALIDARG;
};

// Parses "return <hex>" or "call <hex>".
bool parse_failure(const char* text, Failure& failure) {
  failure.through_handler = std::strncmp(text, "call ", 5) == 0;
  if (!failure.through_handler && std::strncmp(text, "return ", 7) != 0) return false;
  failure.result = static_cast<HRESULT>(std::strtoul(text + (failure.through_handler ? 5 : 7), nullptr, 16));
  return true;
}

HRESULT fail(const Failure& failure, CreatedHandler* handler) {
  if (!failure.through_handler) return failure.result;
  handler->Invoke(failure.result, nullptr);
  return S_OK;
}

// Lives as long as the process: its reference count is not kept.
class FailingEnvironment final : public Environment {
 public:
  explicit FailingEnvironment(Failure failure) : failure_(failure) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND, CreatedHandler* handler) override {
    return fail(failure_, handler);
  }

 private:
  Failure failure_;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, IUnknown*, CreatedHandler* handler) {
  const char* how = std::getenv("VELMO_FAKE_LOADER");
  Failure failure;
  if (how == nullptr || handler == nullptr) return E_INVALIDARG;
  if (std::strncmp(how, "view ", 5) == 0) {
    if (!parse_failure(how + 5, failure)) return E_INVALIDARG;
    static FailingEnvironment* environment = new FailingEnvironment(failure);
    handler->Invoke(S_OK, environment);
    return S_OK;
  }
  if (!parse_failure(how, failure)) return E_INVALIDARG;
  return fail(failure, handler);
}
