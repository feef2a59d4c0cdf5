# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread flavour: the
# win32 flavour has no std::thread or std::mutex). The runtime is linked statically so
# that each .exe runs alone, under wine as on Windows.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELMO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib (Debian: libz-mingw-w64-dev) as libz.a, not the import library of a zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Tests (and test discovery, at test time) run through wine; the caller chooses the
# prefix with WINEPREFIX.
find_program(VELMO_WINE wine)
if(VELMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMO_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
