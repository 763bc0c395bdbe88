vt_bench(bench_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelBench.cpp DEPS vt_shell)
