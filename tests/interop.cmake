# Interoperability of the table kit with xBase software this project did not
# write (python3-dbf and dbfread, run with /usr/bin/python3, and Perl's XBase).
file(GLOB INTEROP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/interop/*_test.cpp)
if(INTEROP_SOURCES)
  add_executable(interop_tests ${INTEROP_SOURCES})
  target_include_directories(interop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/platform/tables)
  target_link_libraries(interop_tests PRIVATE quiz_game_tests quiz_terminal_machine)
  target_compile_definitions(interop_tests PRIVATE
                             INTEROP_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/interop/dbf_interop.py"
                             QUIZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUIZ_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The sample games are read as the build made them.
  foreach(sample sample_polski sample_russkij sample_ellinik)
    if(TARGET ${sample})
      add_dependencies(interop_tests ${sample})
    endif()
  endforeach()
  gtest_discover_tests(interop_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS interop)
endif()
