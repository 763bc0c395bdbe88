# Main control manager: start-up to "System started" with managers that answer
# at once (the start's own 250 ms wait included).
vt_bench(maincontrol_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/maincontrol_bench.cpp
  DEPS vt_core vt_hal_pc)
