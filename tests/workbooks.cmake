# quizmake's workbooks against a real spreadsheet program's (LibreOffice, when installed).
if(TARGET quizmake)
  add_test(NAME quizmake_workbook_writers
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/workbook_writers_test.sh $<TARGET_FILE:quizmake>)
endif()
