# quizmake's folders include one another one way only; and the check finds a circle where there is one.
add_test(NAME quizmake_folders
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/quizmake_folders.py ${PROJECT_SOURCE_DIR}/tools/quizmake)
add_test(NAME quizmake_folders_finds_a_circle
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/quizmake_folders.py
                 ${CMAKE_CURRENT_SOURCE_DIR}/tools/quizmake_folders_circle)
set_tests_properties(quizmake_folders_finds_a_circle PROPERTIES PASS_REGULAR_EXPRESSION
                     "formats/wrap.h includes questions/question.h: formats/ lies below questions/")
