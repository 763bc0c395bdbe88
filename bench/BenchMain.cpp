// The main of every benchmark program that needs nothing before its runs.
#include "bench/BenchLimit.hpp"

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
