# Boot configuration file.
vt_test(core_bootcfg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bootcfg_Test.cpp DEPS vt_core vt_hal_pc)
