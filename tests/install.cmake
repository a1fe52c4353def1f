# The program as users start it: under another name through a link, in tmux.
if(TARGET quizmake)
  add_test(NAME game_link_end_to_end
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/startup/e2e/game_link_in_tmux.sh
                   $<TARGET_FILE:quizwheel> $<TARGET_FILE:quizmake>)
  set_tests_properties(game_link_end_to_end PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
# The Debian package of this build: lintian, contents and versions (not of a
# sanitizer build, which nobody packages).
if(NOT QUIZ_SANITIZE)
  add_test(NAME debian_package COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/package_test.sh
                                       ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(debian_package PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 LABELS package)
endif()
# The README's worked example, run as written, ends in a game that plays.
if(TARGET quizmake)
  add_test(NAME readme_example_end_to_end
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/readme/readme_example_in_tmux.sh ${PROJECT_SOURCE_DIR}/README.md
                   $<TARGET_FILE:quizwheel> $<TARGET_FILE:quizmake>)
  set_tests_properties(readme_example_end_to_end PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
