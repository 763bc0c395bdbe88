# The graphic manager over the real measured-data memory: the setup
# hand-over, the soft-key switch and the chart screens' reload to the first
# frame with a day of stored data.
vt_bench(bench_chart_screens SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartScreensBench.cpp
  DEPS vt_screens vt_storage vt_measurement vt_parameters vt_hal_pc vt_core vt_platform vt_framework)
# The partners of the manager come from the tests' header-only fakes.
if(TARGET bench_chart_screens)
  target_include_directories(bench_chart_screens PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
