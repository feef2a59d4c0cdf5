# What the Windows cross build needs besides the compiler (cmake/mingw-w64-posix.cmake).

# The window needs the WebView2 SDK (scripts/fetch-webview2.sh prints its folder); without
# it the core, the platform layer and their tests build.
set(VELMO_WEBVIEW2_SDK "" CACHE PATH "The NuGet package folder of Microsoft.Web.WebView2")
if(VELMO_WEBVIEW2_SDK)
  set(VELMO_BUILD_APP ON CACHE BOOL "" FORCE)
  enable_language(RC)
else()
  set(VELMO_BUILD_APP OFF CACHE BOOL "" FORCE)
endif()
set(VELMO_BUILD_BENCHMARKS OFF CACHE BOOL "" FORCE)
set(VELMO_FUZZ OFF CACHE BOOL "" FORCE)

# Wide-character Win32 calls everywhere; Windows 10 interfaces.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# nlohmann-json is header-only: the host's headers serve. Only its own folder is put on
# the include path, so the host's C library headers stay out of the cross build.
set(VELMO_NLOHMANN_JSON_INCLUDE /usr/include CACHE PATH "Folder holding nlohmann/json.hpp")
if(NOT EXISTS ${VELMO_NLOHMANN_JSON_INCLUDE}/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found under ${VELMO_NLOHMANN_JSON_INCLUDE} (Debian: nlohmann-json3-dev)")
endif()
set(velmo_json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${velmo_json_include})
file(CREATE_LINK ${VELMO_NLOHMANN_JSON_INCLUDE}/nlohmann ${velmo_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velmo_json_include})

# GoogleTest is built from its sources with the cross compiler.
set(VELMO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source folder (Debian: googletest)")
