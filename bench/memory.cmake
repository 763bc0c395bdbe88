# The measured-data memory: recording a day, the rings in the mapped store,
# the service readout and the block readout.
vt_bench(bench_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp
  DEPS vt_storage vt_hal_pc vt_core vt_platform vt_framework)
