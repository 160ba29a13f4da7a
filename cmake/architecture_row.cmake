# rps_architecture(ARCH): the row of cmake/architectures for the Debian
# architecture ARCH, as RPS_CROSS_TRIPLET (its GNU triplet) and
# RPS_QEMU_CPU (qemu-user's name for its CPU) in the caller's scope. Fails,
# naming the architectures there are, when ARCH is none of them.
function(rps_architecture arch)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/architectures rows REGEX "^[^#]")
  set(known "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(GET fields 0 name)
    if(name STREQUAL arch)
      list(GET fields 1 triplet)
      list(GET fields 2 cpu)
      set(RPS_CROSS_TRIPLET ${triplet} PARENT_SCOPE)
      set(RPS_QEMU_CPU ${cpu} PARENT_SCOPE)
      return()
    endif()
    list(APPEND known ${name})
  endforeach()
  list(JOIN known ", " known)
  message(FATAL_ERROR "Set RPS_ARCH to one of ${known}, not \"${arch}\"")
endfunction()
