# The real terminal: a probe program drawn and typed at inside tmux.
add_executable(terminal_probe ${CMAKE_CURRENT_SOURCE_DIR}/terminal/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE quiz_services quiz_terminal_machine)
add_test(NAME terminal_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/terminal/terminal_test.sh $<TARGET_FILE:terminal_probe>)
set_tests_properties(terminal_end_to_end PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
