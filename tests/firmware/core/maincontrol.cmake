# The main control manager: construction, persistent block and start-up.
vt_test(core_main_control_test NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_main_Main.cpp ${CMAKE_CURRENT_LIST_DIR}/core_main_MainControlTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
