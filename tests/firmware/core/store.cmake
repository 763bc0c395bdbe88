# Persistent variable store and the boot and error logs.
vt_test(core_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSRAMMgrTest.cpp
  DEPS vt_core vt_hal_pc)
vt_test(core_store_fuzz_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzzTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzz.cpp
  DEPS vt_core vt_hal_pc)
