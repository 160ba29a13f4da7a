# Checks that every file that states the release's version states the one
# that project() in CMakeLists.txt gives, so that a release cannot ship two,
# that the shell scripts read that same version, and that the manual page
# bears the changelog's date.
foreach(check "man/rps.6|^\\.TH RPS 6 [^\n]* \"rps ([^\"]*)\""
              "debian/changelog|^rps \\(([^)]*)\\)" "web/package.json|\"version\": \"([^\"]*)\"")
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
execute_process(
  COMMAND bash -c ". tools/project.sh && project_version"
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE shell_version
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shell_version STREQUAL VERSION)
  message(
    FATAL_ERROR
      "tools/project.sh reads the version as \"${shell_version}\", CMakeLists.txt says ${VERSION}")
endif()

# The release's date: the changelog's entry gives it (and so the package's
# timestamps); the manual page must state the same day.
file(READ "${SOURCE_DIR}/debian/changelog" changelog)
if(NOT changelog MATCHES "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9]+) ")
  message(FATAL_ERROR "debian/changelog: no date found in its first entry")
endif()
set(day ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(year ${CMAKE_MATCH_3})
set(months
    Jan
    Feb
    Mar
    Apr
    May
    Jun
    Jul
    Aug
    Sep
    Oct
    Nov
    Dec)
list(FIND months ${month} index)
math(EXPR number "${index} + 1")
string(LENGTH "${day}" digits)
if(digits EQUAL 1)
  set(day "0${day}")
endif()
if(number LESS 10)
  set(number "0${number}")
endif()
set(date "${year}-${number}-${day}")
file(READ "${SOURCE_DIR}/man/rps.6" page)
if(NOT page MATCHES "^\\.TH RPS 6 ([^ ]*) ")
  message(FATAL_ERROR "man/rps.6: no date found in .TH")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL date)
  message(FATAL_ERROR "man/rps.6 is dated ${CMAKE_MATCH_1}, debian/changelog ${date}")
endif()
