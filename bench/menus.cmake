# Value texts of the parameter value library, against the C library's snprintf.
vt_bench(bench_menus_value_texts SOURCES ${CMAKE_CURRENT_LIST_DIR}/menus_value_texts_bench.cpp DEPS vt_menus)
