# The device screen in Chromium (reported, not a timed test): a key press on
# the page until the canvas changed, and the screen frames' sizes; the
# test-functions console with a list of one mebibyte; a relay the firmware
# switches until its lamp on the page shows it.
#   cmake --build build/release --target bench_page_key_latency bench_page_console bench_page_relay_lamp
find_program(VT_NODE_BENCH node)
if(VT_NODE_BENCH)
  # vt_page_bench(target script [arguments...]): runs a page benchmark against this tree's program.
  function(vt_page_bench name script)
    add_custom_target(${name}
      COMMAND ${CMAKE_COMMAND} -E env VT_SIM_PATH=$<TARGET_FILE:varentide-sim>
              ${VT_NODE_BENCH} ${PROJECT_SOURCE_DIR}/tests/web/${script} ${ARGN}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/web
      DEPENDS varentide-sim
      USES_TERMINAL)
  endfunction()
  vt_page_bench(bench_page_key_latency key-latency.bench.mjs 200)
  vt_page_bench(bench_page_console console.bench.mjs)
  vt_page_bench(bench_page_relay_lamp relay-lamp.bench.mjs 40)
endif()
