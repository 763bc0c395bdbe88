# The simulated I/O cards; the framework's timer is ticked by hand.
vt_test(hal_iocards_tests CONCURRENCY NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/C_HAL_IOCardsTest.cpp
  DEPS vt_hal_pc vt_core vt_platform vt_framework vt_test_support)
