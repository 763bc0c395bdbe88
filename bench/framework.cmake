# Execution framework: queue throughput against a plain mutex + deque queue,
# and the cost of one timer tick.
vt_bench(framework_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework_bench.cpp
  DEPS vt_framework)

# Long-run check of the real timer's cadence (at least 100 s); run by hand.
if(VT_BUILD_BENCH)
  add_executable(framework_clock_drift ${CMAKE_CURRENT_LIST_DIR}/framework_clock_drift.cpp)
  target_link_libraries(framework_clock_drift PRIVATE vt_framework vt_warnings)
endif()
