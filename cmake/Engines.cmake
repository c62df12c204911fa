# whisper.cpp and llama.cpp sharing one ggml, imported from the prefix that scripts/build-engines
# fills (outside the checkout, keyed by versions and build flags). Targets:
#   engines::ggml, engines::whisper, engines::llama, engines::llama_common, engine_runtime
# the CPU backend modules TRANSCRIBER_CPU_BACKENDS (transcriber_cpu_backends(target) puts them
# beside an executable of the build tree), the comparison programs TRANSCRIBER_WHISPER_CLI and
# TRANSCRIBER_LLAMA_COMPLETION, the chat template folder TRANSCRIBER_LLAMA_TEMPLATES and the
# engines' licences TRANSCRIBER_ENGINES_LICENSES.
set(TRANSCRIBER_ENGINES_PREFIX "$ENV{TRANSCRIBER_ENGINES_PREFIX}" CACHE PATH
  "Install prefix of the built engines; empty asks scripts/build-engines where it is")
if(TRANSCRIBER_ENGINES_PREFIX)
  set(engines_prefix "${TRANSCRIBER_ENGINES_PREFIX}")
else()
  execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/build-engines" --print-prefix
    OUTPUT_VARIABLE engines_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE engines_prefix_result)
  if(NOT engines_prefix_result EQUAL 0)
    message(FATAL_ERROR "scripts/build-engines --print-prefix failed")
  endif()
  # A changed superbuild or pin moves the prefix; configure again when they change.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/engines/CMakeLists.txt" "${PROJECT_SOURCE_DIR}/scripts/engines-env"
    "${PROJECT_SOURCE_DIR}/scripts/build-engines")
endif()
if(NOT EXISTS "${engines_prefix}/.transcriber-complete")
  message(FATAL_ERROR "The engines are not built at ${engines_prefix}. "
    "Run scripts/fetch-engines and scripts/build-engines first "
    "(or configure with -DTRANSCRIBER_ENGINES=OFF).")
endif()
message(STATUS "Engines: ${engines_prefix}")

function(transcriber_import_engine_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${engines_prefix}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${engines_prefix}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

# ggml itself is shared; its CPU backend is a set of modules, one per CPU variant, that the
# executable loads at start-up from its own folder (engines/CpuBackend.h).
foreach(library ggml ggml-base)
  string(REPLACE "-" "_" target "engines::${library}")
  add_library(${target} SHARED IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${engines_prefix}/lib/lib${library}.so.0"
    IMPORTED_SONAME "lib${library}.so.0"
    INTERFACE_INCLUDE_DIRECTORIES "${engines_prefix}/include")
endforeach()
set_property(TARGET engines::ggml PROPERTY INTERFACE_LINK_LIBRARIES engines::ggml_base Threads::Threads)
file(GLOB TRANSCRIBER_CPU_BACKENDS "${engines_prefix}/bin/libggml-cpu-*.so")
if(NOT TRANSCRIBER_CPU_BACKENDS)
  message(FATAL_ERROR "No CPU backend modules in ${engines_prefix}/bin; rebuild the engines")
endif()

# Puts the CPU backend modules beside an executable of the build tree (as links), where it looks
# for them. The links are made once per folder, by one target that every executable of the folder
# waits for: executables linked side by side would otherwise race to replace the same links.
function(transcriber_cpu_backends target)
  get_target_property(folder ${target} BINARY_DIR)
  get_target_property(own_folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(own_folder OR CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    message(FATAL_ERROR "${target}: its CPU backend links need the default output folder")
  endif()
  file(RELATIVE_PATH relative "${PROJECT_BINARY_DIR}" "${folder}")
  string(MAKE_C_IDENTIFIER "cpu_backend_links_${relative}" links_target)
  if(NOT TARGET ${links_target})
    set(links)
    foreach(module IN LISTS TRANSCRIBER_CPU_BACKENDS)
      get_filename_component(name "${module}" NAME)
      add_custom_command(OUTPUT "${folder}/${name}"
        COMMAND ${CMAKE_COMMAND} -E create_symlink "${module}" "${folder}/${name}"
        DEPENDS "${module}" VERBATIM)
      list(APPEND links "${folder}/${name}")
    endforeach()
    add_custom_target(${links_target} DEPENDS ${links})
  endif()
  add_dependencies(${target} ${links_target})
endfunction()

transcriber_import_engine_library(engines::whisper libwhisper.a engines::ggml)
transcriber_import_engine_library(engines::llama libllama.a engines::ggml)
transcriber_import_engine_library(engines::llama_common_base libllama-common-base.a)
transcriber_import_engine_library(engines::cpp_httplib libcpp-httplib.a Threads::Threads)
transcriber_import_engine_library(engines::llama_common libllama-common.a
  engines::llama_common_base engines::cpp_httplib engines::llama)
set_property(TARGET engines::llama_common APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  "${engines_prefix}/include/llama-common")

set(TRANSCRIBER_WHISPER_CLI "${engines_prefix}/bin/whisper-cli")
set(TRANSCRIBER_LLAMA_COMPLETION "${engines_prefix}/bin/llama-completion")
set(TRANSCRIBER_LLAMA_TEMPLATES "${engines_prefix}/share/llama.cpp/templates")
set(TRANSCRIBER_ENGINES_LICENSES "${engines_prefix}/share/licenses")

# What both engines share: the switch that silences their logs, the route of their aborts and the
# address-space check before allocations they cannot survive failing.
add_library(engine_logs STATIC "${PROJECT_SOURCE_DIR}/engines/EngineLogs.cpp"
  "${PROJECT_SOURCE_DIR}/engines/EngineMemory.cpp")
target_include_directories(engine_logs PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(engine_logs PUBLIC engines::whisper engines::llama)
transcriber_warnings(engine_logs)

# What both engines run on: the CPU backend, loaded once from the executable's folder, the
# machine's memory, and the live decodes that background engine work gives way to.
add_library(engine_runtime STATIC
  "${PROJECT_SOURCE_DIR}/engines/CpuBackend.cpp" "${PROJECT_SOURCE_DIR}/engines/MachineMemory.cpp"
  "${PROJECT_SOURCE_DIR}/engines/LiveDecodes.cpp")
target_include_directories(engine_runtime PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(engine_runtime PUBLIC engines::ggml PRIVATE engine_logs ${CMAKE_DL_LIBS})
transcriber_warnings(engine_runtime)
