# The host facts the public lock types need, for the target being built: the sizes and alignments
# of the POSIX mutex, condition variable and reader-writer lock, and the bytes of the static
# initialisers. cmake/host_probe.cpp is compiled (never run, so a build for another target works
# the same) and its object read back; the values go into include/tavo/detail/host.hpp in the
# build tree, which is installed with the headers.

# The `size` bytes after the 16-byte record `marker` (15 characters and a NUL) in the hex dump
# `hex`, as a C initialiser list into `out`.
function(tavo_probe_bytes hex marker size out)
  string(HEX "${marker}" marker_hex)
  string(FIND "${hex}" "${marker_hex}00" at)
  math(EXPR odd "${at} % 2")
  if(at EQUAL -1 OR odd)
    message(FATAL_ERROR "The host probe's object has no ${marker} record")
  endif()
  math(EXPR at "${at} + 32")
  math(EXPR len "${size} * 2")
  string(SUBSTRING "${hex}" ${at} ${len} bytes)
  string(REGEX REPLACE "(..)" "0x\\1, " bytes "${bytes}")
  string(REGEX REPLACE ", $" "" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

function(tavo_probe_host out_header)
  set(probe_dir "${CMAKE_BINARY_DIR}/CMakeFiles/tavo_host_probe")
  set(probe_lib "${probe_dir}/probe.a")
  # An archive, not a program: nothing is linked or run. Without link-time optimisation the
  # object holds the bytes themselves rather than the compiler's intermediate form.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(ok "${probe_dir}/build"
    SOURCES "${PROJECT_SOURCE_DIR}/cmake/host_probe.cpp"
    COMPILE_DEFINITIONS -fno-lto
    CXX_STANDARD 20
    OUTPUT_VARIABLE log
    COPY_FILE "${probe_lib}")
  if(NOT ok)
    message(FATAL_ERROR "The host probe (cmake/host_probe.cpp) does not compile for this target:\n${log}")
  endif()

  file(STRINGS "${probe_lib}" types REGEX "tavo-host:")
  if(NOT types MATCHES "tavo-host:m=([0-9]+)/([0-9]+),c=([0-9]+)/([0-9]+),r=([0-9]+)/([0-9]+),")
    message(FATAL_ERROR "The host probe's object has no readable type record")
  endif()
  set(TAVO_HOST_MUTEX_SIZE ${CMAKE_MATCH_1})
  set(TAVO_HOST_MUTEX_ALIGN ${CMAKE_MATCH_2})
  set(TAVO_HOST_COND_SIZE ${CMAKE_MATCH_3})
  set(TAVO_HOST_COND_ALIGN ${CMAKE_MATCH_4})
  set(TAVO_HOST_RWLOCK_SIZE ${CMAKE_MATCH_5})
  set(TAVO_HOST_RWLOCK_ALIGN ${CMAKE_MATCH_6})
  foreach(var IN ITEMS TAVO_HOST_MUTEX_SIZE TAVO_HOST_MUTEX_ALIGN TAVO_HOST_COND_SIZE
      TAVO_HOST_COND_ALIGN TAVO_HOST_RWLOCK_SIZE TAVO_HOST_RWLOCK_ALIGN)
    math(EXPR ${var} "${${var}}") # drops the leading zeros
  endforeach()

  file(READ "${probe_lib}" hex HEX)
  tavo_probe_bytes("${hex}" "<tavo:mutex=!!>" ${TAVO_HOST_MUTEX_SIZE} TAVO_HOST_MUTEX_INIT)
  tavo_probe_bytes("${hex}" "<tavo:rwlock=!>" ${TAVO_HOST_RWLOCK_SIZE} TAVO_HOST_RWLOCK_INIT)

  configure_file("${PROJECT_SOURCE_DIR}/cmake/host.hpp.in" "${out_header}" @ONLY)
  message(STATUS "Host lock types: mutex ${TAVO_HOST_MUTEX_SIZE}/${TAVO_HOST_MUTEX_ALIGN}, "
    "condition variable ${TAVO_HOST_COND_SIZE}/${TAVO_HOST_COND_ALIGN}, "
    "rwlock ${TAVO_HOST_RWLOCK_SIZE}/${TAVO_HOST_RWLOCK_ALIGN} (bytes/alignment)")
endfunction()
