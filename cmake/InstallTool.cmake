# Install layout of the production programs. The tool and its companion command live in one
# folder together with ggml's shared libraries and the CPU backend modules they load from there;
# bin/ holds a link to each. The engines' licences go with them.
#   lib/transcriber-tool/transcriber-tool, transcriber-models
#   lib/transcriber-tool/libggml.so.0, libggml-base.so.0, libggml-cpu-<variant>.so
#   bin/transcriber-tool -> ../lib/transcriber-tool/transcriber-tool (transcriber-models alike)
#   share/doc/transcriber-tool/licenses/whisper.cpp.LICENSE, llama.cpp.LICENSE
include(GNUInstallDirs)
set(tool_folder "${CMAKE_INSTALL_LIBDIR}/transcriber-tool")
set(tool_programs transcriber-tool transcriber-models)
set_target_properties(${tool_programs} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${tool_programs} RUNTIME DESTINATION "${tool_folder}")
foreach(library engines::ggml engines::ggml_base)
  get_target_property(location ${library} IMPORTED_LOCATION)
  get_filename_component(name "${location}" NAME)
  file(REAL_PATH "${location}" file)
  install(FILES "${file}" DESTINATION "${tool_folder}" RENAME "${name}")
endforeach()
install(FILES ${TRANSCRIBER_CPU_BACKENDS} DESTINATION "${tool_folder}")
foreach(program IN LISTS tool_programs)
  file(RELATIVE_PATH from_bin "/${CMAKE_INSTALL_BINDIR}" "/${tool_folder}/${program}")
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${from_bin}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" SYMBOLIC)")
endforeach()
install(DIRECTORY "${TRANSCRIBER_ENGINES_LICENSES}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/transcriber-tool/licenses")
