# The skins, the instructions and the two local pages sit beside the program in build/bin, as
# they do once installed.
file(GLOB quorvel_skins CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/skins/*.she)
set(quorvel_data_files)
foreach(source ${quorvel_skins} ${PROJECT_SOURCE_DIR}/data/使用方法.txt ${PROJECT_SOURCE_DIR}/data/推荐.html)
  get_filename_component(name ${source} NAME)
  if(name MATCHES "\\.she$")
    set(target_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/skins)
  else()
    set(target_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  add_custom_command(OUTPUT ${target_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${target_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target_dir}/${name}
    DEPENDS ${source} VERBATIM)
  list(APPEND quorvel_data_files ${target_dir}/${name})
endforeach()
# The homepage: the instructions as a page, so the two never differ.
set(quorvel_homepage ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/使用方法.html)
add_custom_command(OUTPUT ${quorvel_homepage}
  COMMAND ${CMAKE_COMMAND} -DTEXT=${PROJECT_SOURCE_DIR}/data/使用方法.txt -DPAGE=${quorvel_homepage}
          -P ${PROJECT_SOURCE_DIR}/cmake/TextPage.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/data/使用方法.txt ${PROJECT_SOURCE_DIR}/cmake/TextPage.cmake VERBATIM)
list(APPEND quorvel_data_files ${quorvel_homepage})
add_custom_target(quorvel-data ALL DEPENDS ${quorvel_data_files})
foreach(program quorvel quorvel-viewer)
  if(TARGET ${program})
    add_dependencies(${program} quorvel-data)
  endif()
endforeach()
