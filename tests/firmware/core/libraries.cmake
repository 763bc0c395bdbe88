# Firmware libraries: text and numbers, formatted printing, date and time,
# CRC-16, utilities, notification registers and the working folder.
vt_test(core_lib_test
  SOURCES core_lib_Crc16Test.cpp core_lib_DateTimeTest.cpp core_lib_StrLibTest.cpp core_lib_PrintFTest.cpp
          core_lib_UtilityTest.cpp core_lib_WorkingFolderTest.cpp core_lib_FuzzTest.cpp
          core_lib_ServiceCodesTest.cpp
  DEPS vt_core)
vt_test(core_lib_notification CONCURRENCY SOURCES core_lib_NotificationTest.cpp DEPS vt_core)
