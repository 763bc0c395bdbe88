# The device window's message layer (platform/window/), part of vt_platform.
target_sources(vt_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/window/Window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/DeviceGui.cpp)
