# Builds the game as a WebAssembly command for WASI preview 1 with Debian's
# clang, wasi-libc, libc++-dev-wasm32 and libclang-rt-dev-wasm32. Debian's
# clang finds their wasm32 headers and libraries by itself: a --sysroot
# would put the host's libc++ headers first.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Without exceptions: the game catches none, and the wasm32 libc++abi of
# Debian 13 and later (clang 19, 21) has no support for them to link with;
# libc++ then aborts where it would throw, as an uncaught exception does.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# No names or debug sections: a smaller module, and the same bytes anywhere.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--strip-all)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
