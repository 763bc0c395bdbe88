# Measured-data storage: record append and the group decision.
vt_bench(storage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StorageBench.cpp DEPS vt_storage)
