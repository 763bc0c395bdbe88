# Firmware libraries: text and numbers, formatted printing, date and time,
# CRC-16, utilities, notification registers and the working folder.
vt_test(core_lib_crc16 SOURCES core_lib_Crc16Test.cpp DEPS vt_core)
vt_test(core_lib_datetime SOURCES core_lib_DateTimeTest.cpp DEPS vt_core)
vt_test(core_lib_strlib SOURCES core_lib_StrLibTest.cpp DEPS vt_core)
vt_test(core_lib_printf SOURCES core_lib_PrintFTest.cpp DEPS vt_core)
vt_test(core_lib_utility SOURCES core_lib_UtilityTest.cpp DEPS vt_core)
vt_test(core_lib_notification CONCURRENCY SOURCES core_lib_NotificationTest.cpp DEPS vt_core)
vt_test(core_lib_workingfolder SOURCES core_lib_WorkingFolderTest.cpp DEPS vt_core)
vt_test(core_lib_fuzz SOURCES core_lib_FuzzTest.cpp DEPS vt_core)
