# Formula parser: compile and evaluate a 200-character formula.
vt_bench(meas_formula_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/measurement_bench.cpp DEPS vt_measurement)
