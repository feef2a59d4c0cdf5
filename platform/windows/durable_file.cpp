#include "platform/durable_file.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <cstdint>
#include <cwchar>
#include <exception>
#include <random>
#include <string>
#include <vector>

namespace velmo::platform {
namespace {

class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The process id keeps names from different programs apart; the random part keeps
// apart the threads of one program.
std::wstring unique_suffix() {
  std::random_device entropy;
  const std::uint64_t value = (std::uint64_t{entropy()} << 32) | entropy();
  wchar_t hex[17];
  std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(value));
  return L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + hex;
}

// CREATE_NEW guarantees that the file is new; no sharing keeps everybody else out
// until it is complete. Sets `name` to the file's path.
HANDLE create_unique_file(const std::wstring& prefix, SECURITY_ATTRIBUTES* security, std::wstring& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = prefix + unique_suffix();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Missing folders take their parent's inheritable access rules, as any new folder
// under the user's profile does.
bool make_missing_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return true;
  const std::filesystem::path parent = folder.parent_path();
  if (parent != folder && !make_missing_folders(parent)) return false;
  return ::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

// Whether this process's token is granted adding a file to `folder` by the folder's
// access rules. When the rules cannot be read the answer is yes: the write itself
// then tells.
bool token_may_add_file(const std::filesystem::path& folder) {
  const SECURITY_INFORMATION wanted =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  ::GetFileSecurityW(folder.c_str(), wanted, nullptr, 0, &size);
  if (size == 0) return true;
  std::vector<unsigned char> descriptor(size);
  if (!::GetFileSecurityW(folder.c_str(), wanted, descriptor.data(), size, &size)) return true;
  HANDLE process_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process_token)) return true;
  HANDLE token = nullptr;
  const bool duplicated = ::DuplicateToken(process_token, SecurityImpersonation, &token);
  ::CloseHandle(process_token);
  if (!duplicated) return true;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  DWORD access = FILE_ADD_FILE;
  ::MapGenericMask(&access, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof(privileges);
  DWORD granted = 0;
  BOOL allowed = FALSE;
  const bool checked =
      ::AccessCheck(descriptor.data(), token, access, &mapping, &privileges, &privileges_size, &granted, &allowed);
  ::CloseHandle(token);
  return !checked || allowed;
}

// The SID of the user this process runs as, or empty.
std::vector<unsigned char> this_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool read = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
  ::CloseHandle(token);
  if (!read) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  if (!::IsValidSid(sid)) return {};
  const auto* first = static_cast<const unsigned char*>(sid);
  return {first, first + ::GetLengthSid(sid)};
}

// A security descriptor owned by the user, whose protected access list has one rule:
// full access for the user. Nothing is inherited from the folder.
struct PrivateSecurity {
  std::vector<unsigned char> sid;
  std::vector<unsigned char> acl;
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};

  bool make() {
    sid = this_user_sid();
    if (sid.empty()) return false;
    acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
    auto* list = reinterpret_cast<ACL*>(acl.data());
    if (!::InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION) ||
        !::AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid.data()) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor, sid.data(), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return false;
    }
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    return true;
  }
};

// `security`: the new file's, or null to take the folder's inherited rules.
// Write-through makes the rename itself durable, so no folder flush is needed; a
// rename keeps the file's own security descriptor.
bool replace(const std::filesystem::path& target, std::string_view content, SECURITY_ATTRIBUTES* security) {
  if (!make_missing_folders(target.has_parent_path() ? target.parent_path() : std::filesystem::path(L"."))) {
    return false;
  }
  std::wstring temp;
  FileHandle file(create_unique_file(target.native(), security, temp));
  if (!file.valid()) return false;
  const bool written = write_all(file.get(), content) && FlushFileBuffers(file.get()) != 0;
  const bool closed = file.close();
  if (!written || !closed ||
      !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool may_create_files_in(const std::filesystem::path& folder) noexcept {
  try {
    std::filesystem::path existing = folder.empty() ? "." : folder;
    std::error_code ec;
    while (!std::filesystem::exists(existing, ec)) {
      const std::filesystem::path parent = existing.parent_path();
      if (parent.empty() || parent == existing) return false;
      existing = parent;
    }
    return std::filesystem::is_directory(existing, ec) && token_may_add_file(existing);
  } catch (const std::exception&) {
    return false;
  }
}

bool replace_file_durably(const std::filesystem::path& target, std::string_view content) noexcept {
  try {
    return replace(target, content, nullptr);
  } catch (const std::exception&) {
    // Only allocation and the random source can throw, before any file exists.
    return false;
  }
}

bool replace_private_file_durably(const std::filesystem::path& target, std::string_view content) noexcept {
  try {
    PrivateSecurity security;
    return security.make() && replace(target, content, &security.attributes);
  } catch (const std::exception&) {
    return false;
  }
}

bool is_private_file_of_this_user(const std::filesystem::path& path) noexcept {
  try {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return false;
    }
    const std::vector<unsigned char> user = this_user_sid();
    if (user.empty()) return false;
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
      return false;
    }
    // A missing access list grants everybody everything.
    bool only_user = owner != nullptr && dacl != nullptr && ::EqualSid(owner, const_cast<unsigned char*>(user.data()));
    for (DWORD index = 0; only_user && index < dacl->AceCount; ++index) {
      void* entry = nullptr;
      if (!::GetAce(dacl, index, &entry)) {
        only_user = false;
        break;
      }
      const auto* header = static_cast<const ACE_HEADER*>(entry);
      if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
      // Any other kind of rule may grant someone else; only the user's own grants
      // pass, and the system's: it reads any file whatever the rules say, and it is
      // what wine shows for a file of mode 0600.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
        only_user = false;
        break;
      }
      PSID grantee = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
      only_user =
          ::EqualSid(grantee, const_cast<unsigned char*>(user.data())) || ::IsWellKnownSid(grantee, WinLocalSystemSid);
    }
    ::LocalFree(descriptor);
    return only_user;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmo::platform
