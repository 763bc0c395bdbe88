# Device clock.
vt_test(core_clock_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_clock_Test.cpp ${CMAKE_CURRENT_LIST_DIR}/core_clock_SummerTimeTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
vt_test(core_clock_concurrency_tests CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_clock_ConcurrencyTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
