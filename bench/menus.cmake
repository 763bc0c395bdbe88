# Value texts of the parameter value library, against the C library's snprintf.
vt_bench(bench_menus_value_texts SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_value_texts_bench.cpp DEPS vt_menus)
# The menu engine: a page build of the setup's set-point page and a refresh of 100 time lines.
vt_bench(bench_menus_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_engine_bench.cpp DEPS vt_menu_engine vt_menus vt_screens vt_framework)
# Value editors: opening the choice editor, a key of the numeric editor.
vt_bench(bench_menus_editors SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_editors_bench.cpp DEPS vt_menu_engine vt_menus vt_screens vt_framework)
if(TARGET bench_menus_editors)
  target_include_directories(bench_menus_editors PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
# Parameters by name through the setup controller: one read and write, every setup instance read.
vt_bench(bench_menus_setup SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_setup_bench.cpp DEPS vt_menu_engine vt_menus vt_screens vt_framework)
