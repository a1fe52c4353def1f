# The licence, and the Debian package made by cpack -G DEB (in a Release build
# configured with -DCMAKE_INSTALL_PREFIX=/usr): Debian's places for a game,
# binaries stripped, manuals compressed, dependencies from the shared-library scan.
set(QUIZ_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)

# The package's revision comes from the newest changelog entry, whose upstream
# version must be this release's.
file(STRINGS ${QUIZ_DEBIAN_DIR}/changelog QUIZ_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUIZ_CHANGELOG_TOP MATCHES "^quizwheel \\(${PROJECT_VERSION}-([0-9]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is not for ${PROJECT_VERSION}: ${QUIZ_CHANGELOG_TOP}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_1})

add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.Debian.gz
                   COMMAND ${GZIP_PROGRAM} -9n -c ${QUIZ_DEBIAN_DIR}/changelog > changelog.Debian.gz
                   DEPENDS ${QUIZ_DEBIAN_DIR}/changelog
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${QUIZ_DEBIAN_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME quizwheel)
set(CPACK_PACKAGE_CONTACT "the quizwheel authors <maintainers@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quiz game for one to four players at one keyboard")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${QUIZ_DEBIAN_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY quizwheel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# quizmake edit falls back to sensible-editor; the scan adds the libraries to
# this (ncursesw, ALSA, and for the room libqrencode).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sensible-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
