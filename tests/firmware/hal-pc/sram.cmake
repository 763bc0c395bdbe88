# The battery-backed memory image "sram.dat".
vt_test(hal_sram_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/C_HAL_SRAM_MgrTest.cpp
  DEPS vt_hal_pc vt_core)
