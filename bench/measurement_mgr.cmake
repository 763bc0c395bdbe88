# Measurement manager: ApplyChannelSetup of a full setup (every channel on,
# eight formulas, four analyses, twenty linearisation tables, ten groups).
if(NOT TARGET GTest::gtest)
  find_package(GTest QUIET)
endif()
if(TARGET GTest::gtest)
vt_bench(measurement_mgr_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/measurement_mgr_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/firmware/measurement/MeasTestSupport.cpp
  DEPS vt_measurement GTest::gtest)
if(TARGET measurement_mgr_bench)
  target_include_directories(measurement_mgr_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/firmware/measurement)
  target_compile_definitions(measurement_mgr_bench PRIVATE MEAS_NO_TEST_MAIN)
endif()
endif()
