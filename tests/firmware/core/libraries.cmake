# Firmware libraries: text and numbers, formatted printing, date and time,
# CRC-16, utilities, notification registers and the working folder.
vt_test(core_lib_crc16 SOURCES core_lib_Crc16Test.cpp DEPS vt_core)
vt_test(core_lib_datetime SOURCES core_lib_DateTimeTest.cpp DEPS vt_core)
