vt_bench(bench_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceBench.cpp DEPS vt_platform_service vt_comm vt_test_support)
