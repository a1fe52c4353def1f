# A layer's tests build without the layers above it: each kit's and service's
# test program holds no code of the layers above, nor includes their headers.
foreach(check "platform_tests;platform;game startup data services;quiz_game;quiz_data;quiz_services"
              "services_tests;services;game startup data;quiz_game;quiz_data"
              "data_tests;data;game startup services;quiz_game;quiz_services")
  list(POP_FRONT check program folder above)
  if(TARGET ${program})
    set(libraries "")
    foreach(library ${check})
      list(APPEND libraries $<TARGET_FILE:${library}>)
    endforeach()
    add_test(NAME ${program}_links COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_links.sh $<TARGET_FILE:${program}>
                                           ${CMAKE_CURRENT_LIST_DIR}/${folder} "${above}" ${libraries})
  endif()
endforeach()
