# Installs the build in BUILD_DIR into a fresh folder and checks that the
# program and its manual page land where the build puts them: BINDIR and
# MANDIR, as GNUInstallDirs gives them (bin/, or games/ in the package).
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file "${BINDIR}/rps" "${MANDIR}/man6/rps.6")
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE "${prefix}")
