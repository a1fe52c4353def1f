# The authoring tool's tests link its library; the demo game built by quizmake must pass its own check.
if(TARGET tools_tests AND TARGET quizmake_lib)
  target_link_libraries(tools_tests PRIVATE quizmake_lib)
endif()
if(TARGET quizmake AND TARGET demo_game)
  add_test(NAME demo_game_check COMMAND quizmake check ${PROJECT_BINARY_DIR}/games/demo/DEMO)
  # Not even a warning: the demo shows authors how a game should look (its title clear of the F1 hint).
  set_tests_properties(demo_game_check PROPERTIES FAIL_REGULAR_EXPRESSION "warning")
endif()
# The samples in other languages, likewise, each in its own code page.
foreach(sample POLSKI RUSSKIJ ELLINIK)
  string(TOLOWER ${sample} name)
  if(TARGET quizmake AND TARGET sample_${name})
    add_test(NAME sample_${name}_check COMMAND quizmake check ${PROJECT_BINARY_DIR}/games/samples/${sample})
    set_tests_properties(sample_${name}_check PROPERTIES FAIL_REGULAR_EXPRESSION "warning")
  endif()
endforeach()
