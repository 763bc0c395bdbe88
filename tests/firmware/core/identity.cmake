# Device identity and options.
vt_test(core_identity_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_identity_Test.cpp
  DEPS vt_core vt_hal_pc vt_test_support NEEDS vt_core_events)
