vt_bench(bench_service SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceBench.cpp DEPS vt_platform_service vt_comm)
# The test fakes of the storage side (header-only) stand in for the medium.
if(TARGET bench_service)
  target_include_directories(bench_service PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
