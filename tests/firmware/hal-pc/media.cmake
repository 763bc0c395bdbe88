# The simulated media folders and their file helpers.
vt_test(hal_media_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CMediaTest.cpp
  DEPS vt_hal_pc vt_core vt_platform)
