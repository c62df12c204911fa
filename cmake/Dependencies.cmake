# Everything here comes from Debian's archive (scripts/install-deps); nothing is fetched at build time.
find_package(Threads REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
find_package(CURL REQUIRED)
if(TRANSCRIBER_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Discovery runs each test executable once at build time. Emulated (a cross build) on a busy
  # machine, that can take far longer than GoogleTest's default limit of 5 s.
  function(transcriber_discover_tests target)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endfunction()
endif()
if(TRANSCRIBER_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
