# The service socket: the frame layer of the service protocol and its TCP
# server on 127.0.0.1 with an I/O thread of its own. A library of its own,
# so that the firmware never links it.
vt_library(vt_platform_service
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/service/ServiceFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/FrameSplitter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/service/ServiceSocket.cpp
  DEPS vt_platform Threads::Threads
)
