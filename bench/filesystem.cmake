# The media's file systems: the block writer, the start-up scan, the SD card's
# binary copy and the CSV exporter's block walk.
vt_bench(bench_filesystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/filesystem_bench.cpp
  DEPS vt_storage vt_hal_pc vt_core vt_platform vt_framework)
# The copy benchmark takes the controller and memory from the tests' header-only fakes.
if(TARGET bench_filesystem)
  target_include_directories(bench_filesystem PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
