# Builds for SORN_TARGET_ARCH (x86_64 or aarch64) with zig's clang against glibc 2.17, from the
# prefix that scripts/wheel-toolchain makes (SORN_WHEEL_PREFIX): zig's compiler wrappers, LLVM's
# libc++ and libc++abi as static archives, Abseil and zlib built static, and the libgcc_s.so.1
# to link against.
if(NOT SORN_WHEEL_PREFIX AND DEFINED ENV{SORN_WHEEL_PREFIX})
  set(SORN_WHEEL_PREFIX "$ENV{SORN_WHEEL_PREFIX}")
endif()
if(NOT SORN_TARGET_ARCH AND DEFINED ENV{SORN_TARGET_ARCH})
  set(SORN_TARGET_ARCH "$ENV{SORN_TARGET_ARCH}")
endif()
if(NOT SORN_WHEEL_PREFIX OR NOT SORN_TARGET_ARCH)
  message(FATAL_ERROR "set SORN_WHEEL_PREFIX and SORN_TARGET_ARCH (see scripts/wheel-toolchain)")
endif()
# try_compile projects read this file again: pass the two on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORN_TARGET_ARCH SORN_WHEEL_PREFIX)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SORN_TARGET_ARCH})
set(CMAKE_C_COMPILER "${SORN_WHEEL_PREFIX}/bin/cc")
set(CMAKE_CXX_COMPILER "${SORN_WHEEL_PREFIX}/bin/c++")
set(CMAKE_AR "${SORN_WHEEL_PREFIX}/bin/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${SORN_WHEEL_PREFIX}/bin/ranlib" CACHE FILEPATH "")
set(CMAKE_C_FLAGS_INIT "-fPIC -fvisibility=hidden")
set(CMAKE_CXX_FLAGS_INIT "-fPIC -fvisibility=hidden -fvisibility-inlines-hidden")
# zig's driver hands clang -O2 when asked for -O3, and keeps the frame pointers: the release flags
# give clang -O3 itself, which the last -O wins.
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_RELEASE_INIT "-O3 -DNDEBUG -fomit-frame-pointer -Xclang -O3")
endforeach()

# zig's own C++ runtime link brings LLVM's libunwind, a second unwinder beside the system's: the
# forced unwinding that glibc ends a thread with runs in libgcc_s and must go through the module's
# frames with it. So -nostdlib++, and the runtime named here: libc++ and libc++abi statically, the
# unwinder from libgcc_s.so.1.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-nostdlib++")
endforeach()
# The libgcc_s.so.1 linked against may itself need a newer glibc than 2.17; that is the business
# of the system the program runs on, so executables (try_compile, the C++ tests) do not check it.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--allow-shlib-undefined")
set(CMAKE_CXX_STANDARD_LIBRARIES
  "\"${SORN_WHEEL_PREFIX}/lib/libc++.a\" \"${SORN_WHEEL_PREFIX}/lib/libc++abi.a\" \"${SORN_WHEEL_PREFIX}/lib/libgcc_s.so.1\""
  CACHE STRING "")

# Libraries and packages from the prefix only, never the build machine's; headers from both, as
# the Python headers are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${SORN_WHEEL_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(ZLIB_ROOT "${SORN_WHEEL_PREFIX}")
