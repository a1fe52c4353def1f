# What quizmake links: neither curses nor ALSA, nothing of the terminal or the window kit.
add_test(NAME quizmake_links COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/quizmake_links.sh $<TARGET_FILE:quizmake>)
