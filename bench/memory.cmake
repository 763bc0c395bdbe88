# The measured-data memory: recording a day, the rings in the mapped store,
# the service readout, the block readout and the handlers during media jobs.
vt_bench(bench_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp
  DEPS vt_storage vt_hal_pc vt_core vt_platform vt_framework)
# The media jobs take the controller from the tests' header-only fakes.
if(TARGET bench_memory)
  target_include_directories(bench_memory PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
