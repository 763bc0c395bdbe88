vt_bench(screens_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreensBench.cpp ${CMAKE_CURRENT_LIST_DIR}/DisplaysBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SnapshotBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemovalWaitBench.cpp DEPS vt_screens vt_framework)
# The message list's benchmarks take their clock from the tests' header-only fakes.
if(TARGET screens_bench)
  target_include_directories(screens_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
