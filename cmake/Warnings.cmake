# Project targets call transcriber_warnings(target); engine sources keep their own flags.
function(transcriber_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  if(TRANSCRIBER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
