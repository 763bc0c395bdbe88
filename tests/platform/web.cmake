vt_test(platform_panel_protocol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelProtocolTest.cpp DEPS vt_platform_web)
vt_test(platform_panel_server_test CONCURRENCY SHARDS 2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelServerTest.cpp DEPS vt_platform_web)
# Under ThreadSanitizer the pages' coming and going hands every frame between
# the server's threads and the pages': each entry counts as two of ctest's -j
# slots there, so the threads it waits for are not queued behind others.
if(VT_SANITIZE STREQUAL "thread")
  vt_test_properties(platform_panel_server_test PROPERTIES PROCESSORS 2)
endif()
