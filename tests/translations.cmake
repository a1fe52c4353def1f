# The catalogs: every text marked in the sources is in po/quizwheel.pot, and
# every language we ship translates every text of it.
add_test(NAME catalogs_current COMMAND sh ${PROJECT_SOURCE_DIR}/po/check_pot.sh ${PROJECT_SOURCE_DIR}
                                       ${CMAKE_CURRENT_BINARY_DIR}/fresh.pot)
