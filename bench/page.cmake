# The device screen in Chromium (reported, not a timed test): a key press on
# the page until the canvas changed, and the screen frames' sizes; the
# test-functions console with a list of one mebibyte; a relay the firmware
# switches until its lamp on the page shows it.
#   cmake --build build/release --target bench_page_key_latency bench_page_console bench_page_relay_lamp
find_program(VT_NODE_BENCH node)
if(VT_NODE_BENCH)
  add_custom_target(bench_page_key_latency
    COMMAND ${CMAKE_COMMAND} -E env VT_SIM_PATH=$<TARGET_FILE:varentide-sim>
            ${VT_NODE_BENCH} ${PROJECT_SOURCE_DIR}/tests/web/key-latency.bench.mjs 200
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/web
    DEPENDS varentide-sim
    USES_TERMINAL)
  add_custom_target(bench_page_console
    COMMAND ${CMAKE_COMMAND} -E env VT_SIM_PATH=$<TARGET_FILE:varentide-sim>
            ${VT_NODE_BENCH} ${PROJECT_SOURCE_DIR}/tests/web/console.bench.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/web
    DEPENDS varentide-sim
    USES_TERMINAL)
  add_custom_target(bench_page_relay_lamp
    COMMAND ${CMAKE_COMMAND} -E env VT_SIM_PATH=$<TARGET_FILE:varentide-sim>
            ${VT_NODE_BENCH} ${PROJECT_SOURCE_DIR}/tests/web/relay-lamp.bench.mjs 40
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/web
    DEPENDS varentide-sim
    USES_TERMINAL)
endif()
