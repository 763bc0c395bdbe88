# Persistent store: start of a full image and block lookup.
vt_bench(bench_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoreBench.cpp DEPS vt_core vt_hal_pc)
