vt_bench(gui_port_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuiPortBench.cpp DEPS vt_gui_win32)
