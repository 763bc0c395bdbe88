vt_test(platform_panel_protocol_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelProtocolTest.cpp DEPS vt_platform_web)
vt_test(platform_panel_server_test CONCURRENCY SHARDS 2 SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelServerTest.cpp DEPS vt_platform_web)
