# Persistent variable store and the boot and error logs.
vt_test(core_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSRAMMgrTest.cpp
  DEPS vt_core vt_hal_pc)
vt_test(core_store_fuzz_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzzTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzz.cpp
  DEPS vt_core vt_hal_pc)
vt_test(core_store_log_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CLogTest.cpp
  DEPS vt_core vt_hal_pc)
vt_test(core_store_log_concurrency_tests CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CLogConcurrencyTest.cpp
  DEPS vt_core vt_hal_pc)
