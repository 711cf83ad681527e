# Fails when the code of KOVA.EXE holds an instruction of the floating-point
# coprocessor: the program must run on a 386SX or 486SX without one, where
# such an instruction faults or hangs. The code is built with -mno-80387,
# so this catches what the compiler's flag cannot: the assembly of start.S
# and the platform's inline assembly.
if(NOT EXISTS "${ELF}")
  message(FATAL_ERROR "${ELF} does not exist: build the kova_dos target")
endif()
execute_process(COMMAND ${OBJDUMP} -d -m i8086 --no-show-raw-insn "${ELF}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${ELF}")
endif()
# Every x87 mnemonic begins with "f" (fld, fmul, fninit, fwait, ...); no
# other one does but the fs segment prefix.
string(REGEX MATCHALL "\n *[0-9a-f]+:\t(f[a-z0-9]*)[^\n]*" found "${listing}")
set(x87)
foreach(line IN LISTS found)
  if(NOT line MATCHES ":\tfs[ \t\n]")
    list(APPEND x87 "${line}")
  endif()
endforeach()
if(x87)
  message(FATAL_ERROR "KOVA.EXE holds coprocessor instructions:${x87}")
endif()
message(STATUS "KOVA.EXE holds no coprocessor instruction")
