# Checks that every file that states the release's version states the one
# that project() in CMakeLists.txt gives, so that a release cannot ship two.
foreach(check
    "man/rps.6|^\\.TH RPS 6 [^\n]* \"rps ([^\"]*)\""
    "debian/changelog|^rps \\(([^)]*)\\)")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 file)
  list(GET check 1 pattern)
  file(READ "${SOURCE_DIR}/${file}" text)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${file}: no version found")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${file} says ${CMAKE_MATCH_1}, CMakeLists.txt says ${VERSION}")
  endif()
endforeach()
