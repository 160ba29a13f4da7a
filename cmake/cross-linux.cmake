# Cross-builds for another Debian architecture with Debian's cross compiler
# g++-<triplet> (crossbuild-essential-<arch>). The GNU triplet comes from
# the environment, RPS_CROSS_TRIPLET (aarch64-linux-gnu, s390x-linux-gnu,
# ...), so that one file serves every architecture.
set(RPS_CROSS_TRIPLET "$ENV{RPS_CROSS_TRIPLET}")
if(NOT RPS_CROSS_TRIPLET)
  message(FATAL_ERROR "Set RPS_CROSS_TRIPLET to the GNU triplet to build for")
endif()
string(REGEX MATCH "^[^-]+" RPS_CROSS_CPU "${RPS_CROSS_TRIPLET}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RPS_CROSS_CPU})
set(CMAKE_CXX_COMPILER ${RPS_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RPS_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${RPS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
