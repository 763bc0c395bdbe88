# Simulated small devices: supervisor log, real-time clock and stubs.
vt_test(hal_devices_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hal_devices_SupervisorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/hal_devices_StubsTest.cpp
  DEPS vt_hal_pc vt_core vt_test_support)
# Manual framework tick: a process of its own.
vt_test(hal_devices_spi_tests NO_MAIN CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hal_devices_SpiTest.cpp ${CMAKE_CURRENT_LIST_DIR}/hal_devices_SupervisorChartTest.cpp
  DEPS vt_hal_pc vt_core vt_framework vt_test_support NEEDS vt_core_events)
