# Event catalogue, interfaces and associations, tagged allocation and posting.
vt_test(core_events_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_AssociationsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/core_events_CatalogueTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/core_events_FakesTest.cpp
  DEPS vt_core vt_test_support NEEDS vt_core_events)
vt_test(core_events_concurrency_test CONCURRENCY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_AllocationTest.cpp ${CMAKE_CURRENT_LIST_DIR}/core_events_PostingTest.cpp
  DEPS vt_core vt_test_support NEEDS vt_core_events)
