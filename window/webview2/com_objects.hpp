#pragma once
// The little COM that the web view needs without WRL: a reference that releases what
// it holds, and one reference-counted handler class per callback interface, whose
// Invoke calls a function. UI thread (the web view calls its handlers there).

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace velmo::ui::webview2 {

template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  // Takes over one reference that the caller holds.
  explicit ComRef(Interface* held) : held_(held) {}
  ComRef(const ComRef& other) : held_(other.held_) {
    if (held_ != nullptr) held_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(held_, other.held_);
    return *this;
  }
  ~ComRef() {
    if (held_ != nullptr) held_->Release();
  }

  Interface* get() const { return held_; }
  Interface* operator->() const { return held_; }
  explicit operator bool() const { return held_ != nullptr; }
  // For a call that hands out a new reference.
  Interface** put() {
    *this = ComRef();
    return &held_;
  }
  // The same object through another of its interfaces; empty when it has none.
  template <class Other>
  ComRef<Other> query(REFIID iid) const {
    ComRef<Other> other;
    if (held_ != nullptr) held_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  Interface* held_ = nullptr;
};

// `Interface` is a callback interface whose one method is Invoke(Args...).
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  Handler(REFIID iid, std::function<HRESULT(Args...)> body) : iid_(iid), body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, iid_) || IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  ~Handler() = default;

  IID iid_;
  std::atomic<ULONG> count_{1};
  std::function<HRESULT(Args...)> body_;
};

// A new handler, held by the returned reference.
template <class Interface, class... Args, class Body>
ComRef<Interface> make_handler(REFIID iid, Body body) {
  return ComRef<Interface>(new Handler<Interface, Args...>(iid, std::function<HRESULT(Args...)>(std::move(body))));
}

}  // namespace velmo::ui::webview2
