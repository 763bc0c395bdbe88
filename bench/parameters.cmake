vt_bench(bench_parameters SOURCES ${CMAKE_CURRENT_LIST_DIR}/parameters_bench.cpp DEPS vt_parameters)
vt_bench(bench_parameter_handlers SOURCES ${CMAKE_CURRENT_LIST_DIR}/parameters_handlers_bench.cpp
  DEPS vt_param_handlers)
