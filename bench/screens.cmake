vt_bench(screens_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreensBench.cpp ${CMAKE_CURRENT_LIST_DIR}/DisplaysBench.cpp DEPS vt_screens vt_framework)
