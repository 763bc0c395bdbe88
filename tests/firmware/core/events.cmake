# Event catalogue, interfaces and associations, tagged allocation and posting.
vt_test(core_events_associations_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_AssociationsTest.cpp
  DEPS vt_core)
vt_test(core_events_allocation_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_AllocationTest.cpp
  DEPS vt_core vt_test_support CONCURRENCY)
vt_test(core_events_catalogue_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_CatalogueTest.cpp
  DEPS vt_core NEEDS vt_core_events)
vt_test(core_events_posting_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_PostingTest.cpp
  DEPS vt_core vt_test_support CONCURRENCY NEEDS vt_core_events)
vt_test(core_events_fakes_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_events_FakesTest.cpp
  DEPS vt_core vt_test_support NEEDS vt_core_events)
