# Measurement: one measuring cycle of the engine (fakes of the cards and relays
# from the measurement tests).
if(NOT TARGET GTest::gtest)
  find_package(GTest QUIET)
endif()
if(TARGET GTest::gtest)
vt_bench(measurement_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/measurement_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/firmware/measurement/MeasTestSupport.cpp
  DEPS vt_measurement GTest::gtest)
if(TARGET measurement_bench)
  target_include_directories(measurement_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/firmware/measurement)
  target_compile_definitions(measurement_bench PRIVATE MEAS_NO_TEST_MAIN)
endif()
endif()
