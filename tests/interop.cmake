# Interoperability of the table kit with xBase software this project did not
# write (python3-dbf and dbfread, run with /usr/bin/python3).
file(GLOB INTEROP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/interop/*_test.cpp)
if(INTEROP_SOURCES)
  add_executable(interop_tests ${INTEROP_SOURCES})
  target_include_directories(interop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform/tables)
  target_link_libraries(interop_tests PRIVATE quiz_store quiz_tables quiz_terminal_machine GTest::gtest_main)
  target_compile_definitions(interop_tests PRIVATE
                             INTEROP_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/interop/dbf_interop.py")
  gtest_discover_tests(interop_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS interop)
endif()
