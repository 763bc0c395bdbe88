# Firmware libraries against the C library's snprintf, in one program.
vt_bench(bench_core_libraries SOURCES libraries_bench.cpp DEPS vt_core)
