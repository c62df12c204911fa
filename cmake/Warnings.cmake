# Project targets call transcriber_warnings(target); engine sources keep their own flags.
function(transcriber_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  # GCC 12's -Wrestrict misfires on std::string concatenation inlined at -O3 (GCC bug 105651).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TRANSCRIBER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
