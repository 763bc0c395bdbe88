# Measurement: the 100 limits (20 of them gradients) checked in one cycle.
vt_bench(measurement_limits_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/measurement_limits_bench.cpp DEPS vt_measurement)
if(TARGET measurement_limits_bench)
  target_include_directories(measurement_limits_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/firmware/measurement)
endif()
