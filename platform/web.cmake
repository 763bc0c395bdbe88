# The front panel's web server (HTTP + WebSocket on 127.0.0.1) and its page
# protocol. A library of its own, so that the firmware never links it.
find_package(Boost 1.74 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
vt_library(vt_platform_web
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/web/PanelProtocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web/PanelServer.cpp
  DEPS vt_platform Boost::headers nlohmann_json::nlohmann_json Threads::Threads
)
if(VT_SANITIZE STREQUAL "thread")
  # The network library's fences are unknown to the thread sanitizer; its
  # own locks order the handlers (and no concurrency test runs the server).
  target_compile_options(vt_platform_web PRIVATE -Wno-tsan)
endif()
