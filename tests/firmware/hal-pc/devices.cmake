# Simulated small devices: supervisor log, real-time clock and stubs.
vt_test(hal_devices_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hal_devices_SupervisorTest.cpp
  DEPS vt_hal_pc vt_core)
