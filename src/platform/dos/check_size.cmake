# Fails when KOVA.EXE is missing or larger than its budget: code, data and
# stack must share one 64 KiB segment. Also checks that the image is a flat
# one (no "MZ" header), which DOS loads at 100h whatever its extension.
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "${IMAGE} does not exist: build the kova_dos target")
endif()
file(SIZE "${IMAGE}" size)
file(READ "${IMAGE}" head LIMIT 2 HEX)
if(head STREQUAL "4d5a" OR head STREQUAL "5a4d")
  message(FATAL_ERROR "KOVA.EXE starts with an executable header; it must be a flat image")
endif()
if(size GREATER BUDGET)
  message(FATAL_ERROR "KOVA.EXE is ${size} bytes, over its budget of ${BUDGET}")
endif()
message(STATUS "KOVA.EXE is ${size} bytes (budget ${BUDGET})")
