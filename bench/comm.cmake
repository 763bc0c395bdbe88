# Instant values: one refresh of the largest item set and one "M0" lookup.
vt_bench(comm_instant_value_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_instant_value_bench.cpp DEPS vt_comm)
