# The media's file systems: the block writer and the start-up scan.
vt_bench(bench_filesystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/filesystem_bench.cpp
  DEPS vt_storage vt_hal_pc vt_core vt_platform vt_framework)
