# Persistent variable store and the boot and error logs.
vt_test(core_store_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CSRAMMgrTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzzTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/CLogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CSRAMMgrKillTest.cpp
  DEPS vt_core vt_hal_pc vt_test_support)
vt_test(core_store_log_concurrency_tests CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CLogConcurrencyTest.cpp
  DEPS vt_core vt_hal_pc)

# The same fuzz entry as a libFuzzer target, for a Clang tree configured with
# -DVT_BUILD_FUZZ=ON: run it as `core_store_fuzz -max_total_time=60`.
if(VT_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT VT_CONCURRENCY_ONLY)
  add_executable(core_store_fuzz ${CMAKE_CURRENT_LIST_DIR}/SRAMImageFuzz.cpp)
  target_include_directories(core_store_fuzz PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(core_store_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(core_store_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(core_store_fuzz PRIVATE vt_core vt_hal_pc vt_warnings)
endif()
