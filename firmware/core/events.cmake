# The firmware's event classes, generated from events.tsv into
# ${PROJECT_BINARY_DIR}/generated/firmware/core/Events.hpp (and the table the
# tests walk, EventsCatalogue.hpp).
set(VT_EVENTS_DIR ${PROJECT_BINARY_DIR}/generated/firmware/core)
set(VT_EVENTS_HEADERS ${VT_EVENTS_DIR}/Events.hpp ${VT_EVENTS_DIR}/EventsCatalogue.hpp)
add_custom_command(
  OUTPUT ${VT_EVENTS_HEADERS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VT_EVENTS_DIR}
  COMMAND vt_eventgen ${CMAKE_CURRENT_SOURCE_DIR}/events.tsv ${VT_EVENTS_DIR} framework/rtreactive.hpp
  DEPENDS vt_eventgen ${CMAKE_CURRENT_SOURCE_DIR}/events.tsv
  COMMENT "Generating the firmware event classes"
  VERBATIM)
add_custom_target(vt_core_events DEPENDS ${VT_EVENTS_HEADERS})
add_dependencies(vt_core vt_core_events)
