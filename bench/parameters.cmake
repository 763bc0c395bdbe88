vt_bench(bench_parameters SOURCES ${CMAKE_CURRENT_LIST_DIR}/parameters_bench.cpp DEPS vt_parameters)
