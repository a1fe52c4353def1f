# quizmake's bash completion, run as bash runs it.
if(TARGET quizmake)
  add_test(NAME quizmake_bash_completion
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/quizmake_completion_test.sh
                   ${PROJECT_SOURCE_DIR}/tools/quizmake/quizmake.bash-completion $<TARGET_FILE:quizmake>)
endif()
# quizmake's manual knows every command and option the tool describes.
if(TARGET quizmake)
  add_test(NAME quizmake_manual
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/quizmake_manual_test.sh
                   ${PROJECT_SOURCE_DIR}/docs/quizmake.1 $<TARGET_FILE:quizmake>)
endif()
