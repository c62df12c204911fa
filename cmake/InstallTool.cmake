# Install layout of the production tool. The executable lives in its own folder together with
# ggml's shared libraries and the CPU backend modules it loads from there; bin/ holds a link to
# it. The engines' licences go with them.
#   lib/transcriber-tool/transcriber-tool
#   lib/transcriber-tool/libggml.so.0, libggml-base.so.0, libggml-cpu-<variant>.so
#   bin/transcriber-tool -> ../lib/transcriber-tool/transcriber-tool
#   share/doc/transcriber-tool/licenses/whisper.cpp.LICENSE, llama.cpp.LICENSE
include(GNUInstallDirs)
set(tool_folder "${CMAKE_INSTALL_LIBDIR}/transcriber-tool")
file(RELATIVE_PATH tool_from_bin "/${CMAKE_INSTALL_BINDIR}" "/${tool_folder}/transcriber-tool")
set_target_properties(transcriber-tool PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS transcriber-tool RUNTIME DESTINATION "${tool_folder}")
foreach(library engines::ggml engines::ggml_base)
  get_target_property(location ${library} IMPORTED_LOCATION)
  get_filename_component(name "${location}" NAME)
  file(REAL_PATH "${location}" file)
  install(FILES "${file}" DESTINATION "${tool_folder}" RENAME "${name}")
endforeach()
install(FILES ${TRANSCRIBER_CPU_BACKENDS} DESTINATION "${tool_folder}")
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${tool_from_bin}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/transcriber-tool\" SYMBOLIC)")
install(DIRECTORY "${TRANSCRIBER_ENGINES_LICENSES}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/transcriber-tool/licenses")
