# Builds with clang++ against LLVM's C++ library, libc++ (Debian's
# libc++-dev and libc++abi-dev), in place of GCC's libstdc++.
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
