# Cross-builds for another Debian architecture with Debian's cross compiler
# g++-<triplet> (crossbuild-essential-<arch>). The architecture comes from
# the environment, RPS_ARCH (arm64, s390x, ...), and its GNU triplet from
# the table in cmake/architectures, so that one file serves every one.
include(${CMAKE_CURRENT_LIST_DIR}/architecture_row.cmake)
rps_architecture("$ENV{RPS_ARCH}")
string(REGEX MATCH "^[^-]+" RPS_CROSS_CPU "${RPS_CROSS_TRIPLET}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${RPS_CROSS_CPU})
set(CMAKE_CXX_COMPILER ${RPS_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RPS_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /usr/${RPS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
