vt_test(platform_shell_queue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellQueueTest.cpp DEPS vt_platform CONCURRENCY)
vt_test(platform_front_panel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrontPanelTest.cpp DEPS vt_platform CONCURRENCY)
vt_test(platform_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UtfTest.cpp
  DEPS vt_platform)
