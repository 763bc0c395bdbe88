# The PC hardware layer: the measuring cycle and the media's used-space walk.
vt_bench(bench_halpc SOURCES ${CMAKE_CURRENT_LIST_DIR}/halpc_bench.cpp DEPS vt_hal_pc vt_core vt_platform vt_framework)
