# A faulted run on the simulated PC and the verdict on it (sim_verdict.h),
# the test oracle of the fault sweep here and of the fuzzers (fuzz/), which
# include this file too; defined once, by whichever comes first.
if(NOT TARGET kova_fault_sim)
  add_library(kova_fault_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim_verdict.cpp)
  target_include_directories(kova_fault_sim PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  # What the test groups share (numbered.h); the fuzzers' build reaches it
  # only through this target.
  target_include_directories(kova_fault_sim PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../common)
  target_link_libraries(kova_fault_sim PUBLIC kova_fault kova_sim)
  target_compile_options(kova_fault_sim PRIVATE ${KOVA_CORE_WARNINGS})
endif()
