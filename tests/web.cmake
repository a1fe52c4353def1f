# The browser edition's pure parts, tested natively: the key table and the
# frame drawing. The browser itself is tested by web/test (run from ./test).
add_executable(web_tests
               ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/web_keys_test.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/web_frame_test.cpp
               ${PROJECT_SOURCE_DIR}/src/platform/web/web_keys.cpp
               ${PROJECT_SOURCE_DIR}/src/platform/web/web_frame.cpp)
target_link_libraries(web_tests PRIVATE quiz_kit_tests quiz_terminal_machine)
gtest_discover_tests(web_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
