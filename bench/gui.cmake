vt_bench(gui_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuiBench.cpp ${CMAKE_CURRENT_LIST_DIR}/GuiTextBench.cpp DEPS vt_gui)
