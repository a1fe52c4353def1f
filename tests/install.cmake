# The program as users start it: under another name through a link, in tmux.
if(TARGET quizmake)
  add_test(NAME game_link_end_to_end
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/startup/e2e/game_link_in_tmux.sh
                   $<TARGET_FILE:quizwheel> $<TARGET_FILE:quizmake>)
  set_tests_properties(game_link_end_to_end PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
