vt_test(platform_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowTest.cpp DEPS vt_platform CONCURRENCY)
