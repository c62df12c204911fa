# Debian packages with CPack: `cpack -G DEB` in any build gives, installing below /usr (where
# baresip looks for modules; the module finds the tool from its own place, so the build's own
# prefix does not matter),
#   transcriber-tool_<version>_<arch>.deb          the tool, the models command, ggml's CPU
#                                                  variant modules and the engines' licences
#   transcriber-tool-baresip_<version>_<arch>.deb  the baresip module, depending on baresip-core
#                                                  1.0.0 (the only version it loads into)
# Shared-library dependencies are found by dpkg-shlibdeps. Included last by the top-level
# CMakeLists.txt, after every install() rule.
set(TRANSCRIBER_PACKAGE_VERSION "0.1.0" CACHE STRING "Version of the Debian packages")

set(CPACK_PACKAGE_NAME "transcriber-tool")
set(CPACK_PACKAGE_VENDOR "transcriber-tool")
set(CPACK_PACKAGE_VERSION "${TRANSCRIBER_PACKAGE_VERSION}")
set(CPACK_PACKAGE_CONTACT "transcriber-tool developers <transcriber-tool@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "On-device German transcription and summary of phone calls")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ggml's libraries ship in the tool's own folder (cmake/InstallTool.cmake); dpkg-shlibdeps runs in
# the package's staging root.
include(GNUInstallDirs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "./usr/${CMAKE_INSTALL_LIBDIR}/transcriber-tool")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")

# install() rules without a component (the tool's) land in "Unspecified".
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME "transcriber-tool")
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
  "On-device German transcription and summary of phone calls\n The host telephony application starts transcriber-tool once per call and streams both\n sides of the call to it; whisper.cpp and llama.cpp run on the device.")

if(TARGET baresip_transcribe)
  list(APPEND CPACK_COMPONENTS_ALL baresip)
  set(CPACK_DEBIAN_BARESIP_PACKAGE_NAME "transcriber-tool-baresip")
  set(CPACK_DEBIAN_BARESIP_PACKAGE_DEPENDS
    "baresip-core (>= 1.0.0), baresip-core (<< 1.0.1~), transcriber-tool (= ${CPACK_PACKAGE_VERSION})")
  set(CPACK_DEBIAN_BARESIP_DESCRIPTION
    "baresip module that transcribes every call with transcriber-tool\n Load it with 'module transcribe.so' in baresip's config; see\n /usr/share/doc/transcriber-tool-baresip/baresip.md.")
endif()

include(CPack)
