# The main control manager: construction, persistent block, start-up, running,
# stop and restart, second tick, display saver, debug mode and setup checks.
vt_test(core_main_control_test NO_MAIN CONCURRENCY SHARDS 2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_main_Main.cpp ${CMAKE_CURRENT_LIST_DIR}/core_main_MainControlTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_main_RunningTest.cpp ${CMAKE_CURRENT_LIST_DIR}/core_main_SetupTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
# The format block read by other threads while the manager fills it, and the
# operating-time counters reset while the second tick adds to them.
vt_test(core_format_concurrency_test NO_MAIN CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_main_Main.cpp ${CMAKE_CURRENT_LIST_DIR}/core_main_FormatConcurrencyTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_main_CounterConcurrencyTest.cpp
  DEPS vt_core vt_hal_pc vt_param_handlers vt_test_support NEEDS vt_core_events)
# The supervisor's deletion with the framework main thread on a thread of its own.
vt_test(core_main_supervisor_thread_test NO_MAIN CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_main_SupervisorThreadTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
