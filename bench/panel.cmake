vt_bench(bench_panel SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ConsoleBench.cpp DEPS vt_shell vt_shell_firmware vt_standins vt_hal_pc)
