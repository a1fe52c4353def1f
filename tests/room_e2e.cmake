# The room in a real browser: phones (touch, at a phone's size) and the big
# screen in headless chromium, against a stand-in host that the test drives
# line by line and against the game itself in tmux, all on 127.0.0.1.
add_executable(room_host_probe ${CMAKE_CURRENT_SOURCE_DIR}/room_e2e/room_host_probe.cpp)
target_link_libraries(room_host_probe PRIVATE quiz_room quiz_terminal_machine)
add_test(NAME room_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/room_e2e/run.sh $<TARGET_FILE:room_host_probe> $<TARGET_FILE:quizwheel>
                 $<TARGET_FILE:write_game_set>)
set_tests_properties(room_end_to_end PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
