# Cross-building for 64-bit ARM Linux on an x86-64 Debian machine (scripts/cross-check aarch64).
# The target's libraries come from a sysroot of Debian's arm64 packages that scripts/cross-check
# unpacks, named by the environment (read again in every try-compile, which sees no cache):
#   TRANSCRIBER_AARCH64_SYSROOT   the unpacked sysroot (required)
#   TRANSCRIBER_AARCH64_COMPILER  gcc (default: Debian's aarch64-linux-gnu-gcc 12) or clang
#                                 (clang-14, which knows armv9.2-a and SME, as ggml's newest CPU
#                                 variants need; GCC 12 does not)
# Programs built here run under qemu-aarch64 on the sysroot's loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(sysroot "$ENV{TRANSCRIBER_AARCH64_SYSROOT}")
if(NOT IS_DIRECTORY "${sysroot}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "TRANSCRIBER_AARCH64_SYSROOT does not name an arm64 sysroot; "
    "scripts/cross-check aarch64 makes one")
endif()
set(CMAKE_SYSROOT "${sysroot}")

if("$ENV{TRANSCRIBER_AARCH64_COMPILER}" STREQUAL "clang")
  set(CMAKE_C_COMPILER clang-14)
  set(CMAKE_CXX_COMPILER clang++-14)
  set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
  set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
else()
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()

# Headers, libraries and CMake packages from the sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH "${sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${sysroot}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${sysroot}/usr/share/pkgconfig")

# Test discovery and the tests run the programs emulated.
find_program(qemu_aarch64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${qemu_aarch64};-L;${sysroot}")
