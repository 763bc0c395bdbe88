vt_test(platform_service_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceFrameTest.cpp DEPS vt_platform_service)
vt_test(platform_service_socket_test CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceSocketTest.cpp
  DEPS vt_platform_service)
