# The skins and the instructions sit beside the program in build/bin, as they do once installed.
file(GLOB quorvel_skins CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/skins/*.she)
set(quorvel_data_files)
foreach(source ${quorvel_skins} ${PROJECT_SOURCE_DIR}/data/使用方法.txt)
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
add_custom_target(quorvel-data ALL DEPENDS ${quorvel_data_files})
if(TARGET quorvel)
  add_dependencies(quorvel quorvel-data)
endif()
