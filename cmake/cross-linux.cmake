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

# Where the architecture's own C library is installed (libc6-dev:<arch>,
# which Debian's security updates reach, unlike the cross compiler's
# libc6-dev-<arch>-cross), the game is built with it: its headers in
# /usr/include/<multiarch> and /usr/include instead of
# /usr/<triplet>/include, its crt files and libraries from
# /usr/lib/<multiarch> (-B puts them first). libstdc++'s headers stay the
# cross compiler's, in their place in the order. The multiarch name is the
# triplet but for i386 (i386-linux-gnu).
execute_process(COMMAND ${RPS_CROSS_TRIPLET}-g++ -print-multiarch OUTPUT_VARIABLE multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(EXISTS /usr/lib/${multiarch}/libc.a AND EXISTS /usr/include/${multiarch}/gnu/stubs.h)
  execute_process(COMMAND ${RPS_CROSS_TRIPLET}-g++ -dumpversion OUTPUT_VARIABLE gcc_version
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${RPS_CROSS_TRIPLET}-g++ -print-file-name=include OUTPUT_VARIABLE gcc_include
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(cxx_include /usr/${RPS_CROSS_TRIPLET}/include/c++/${gcc_version})
  set(CMAKE_CXX_COMPILER
      ${RPS_CROSS_TRIPLET}-g++
      -nostdinc
      -isystem${cxx_include}
      -isystem${cxx_include}/${RPS_CROSS_TRIPLET}
      -isystem${cxx_include}/backward
      -isystem${gcc_include}
      -isystem/usr/include/${multiarch}
      -isystem/usr/include
      -B/usr/lib/${multiarch}/)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${RPS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
