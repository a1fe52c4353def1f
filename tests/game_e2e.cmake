# A whole game played by keystrokes in a real terminal (tmux), from the title
# screen to exit status 0; the tables it leaves are then read with dbfread and
# the indexes walked with Perl's XBase::ndx.
add_executable(write_game_set ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/write_game_set.cpp)
target_link_libraries(write_game_set PRIVATE quiz_game_test_support quiz_terminal_machine)
# With quizmake, quizmake's changes meet the game in play on the way.
set(QUIZMAKE_FOR_GAME_TEST "")
if(TARGET quizmake)
  set(QUIZMAKE_FOR_GAME_TEST $<TARGET_FILE:quizmake>)
endif()
add_test(NAME game_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/play_in_tmux.sh $<TARGET_FILE:quizwheel> $<TARGET_FILE:write_game_set>
                 ${QUIZMAKE_FOR_GAME_TEST})
set_tests_properties(game_end_to_end PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# The set-up prompts under several terminal types: cursor, Alt keys, NO_COLOR,
# Ctrl+\ and a terminal that cannot place the cursor.
add_test(NAME game_prompts_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/prompts_in_tmux.sh $<TARGET_FILE:quizwheel> $<TARGET_FILE:write_game_set>)
set_tests_properties(game_prompts_end_to_end PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# A set in code page 866: its Cyrillic shown and a Cyrillic name typed and
# stored in a UTF-8 locale, and the ASCII stand-ins under LANG=C.
add_test(NAME game_code_page_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/code_page_in_tmux.sh $<TARGET_FILE:quizwheel> $<TARGET_FILE:write_game_set>)
set_tests_properties(game_code_page_end_to_end PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# The game in its players' language: Polish, Russian, Greek, Turkish and German
# games on sets in their code pages, each text met as the compiled catalog has
# it; a Polish game on a code page 437 set in English.
add_test(NAME game_languages_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/languages_in_tmux.sh $<TARGET_FILE:quizwheel> $<TARGET_FILE:write_game_set>
                 ${PROJECT_BINARY_DIR}/locale)
set_tests_properties(game_languages_end_to_end PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
