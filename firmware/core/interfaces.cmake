# Association members of the firmware's interfaces, generated from
# interfaces.tsv into ${PROJECT_BINARY_DIR}/generated/firmware/core.
set(VT_LINKS_DIR ${PROJECT_BINARY_DIR}/generated/firmware/core)
add_custom_command(
  OUTPUT ${VT_LINKS_DIR}/InterfaceLinks.hpp ${VT_LINKS_DIR}/InterfaceLinks.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VT_LINKS_DIR}
  COMMAND vt_ifacegen ${CMAKE_CURRENT_SOURCE_DIR}/interfaces.tsv ${VT_LINKS_DIR}
  DEPENDS vt_ifacegen ${CMAKE_CURRENT_SOURCE_DIR}/interfaces.tsv
  COMMENT "Generating the association members of the firmware interfaces"
  VERBATIM)
add_custom_target(vt_core_links DEPENDS ${VT_LINKS_DIR}/InterfaceLinks.hpp)
target_sources(vt_core PRIVATE ${VT_LINKS_DIR}/InterfaceLinks.cpp)
add_dependencies(vt_core vt_core_links)
