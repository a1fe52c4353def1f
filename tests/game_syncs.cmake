# The real program's end of a game under strace: exactly one file sync before
# the champions screen is drawn (skipped without tmux or strace, or where
# ptrace is not permitted).
add_test(NAME game_syncs_end_to_end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/game/e2e/syncs_in_tmux.sh $<TARGET_FILE:quizwheel> $<TARGET_FILE:write_game_set>)
set_tests_properties(game_syncs_end_to_end PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
