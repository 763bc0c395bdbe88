# The simulated flash "DataFlash.dat".
vt_test(hal_flash_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CFlashTest.cpp
  DEPS vt_hal_pc vt_core)
