# The manual pages and the shell completions, made at build time from the CLI's table of
# commands (their prose kept in data/man): build/man/*.1.gz and build/completions/.
find_program(QUORVEL_SCDOC scdoc REQUIRED)
find_program(QUORVEL_GZIP gzip REQUIRED)

add_executable(quorvel-cli-docs ${PROJECT_SOURCE_DIR}/src/cli/docs/DocsMain.cpp)
target_link_libraries(quorvel-cli-docs PRIVATE quorvel_cli)
set_target_properties(quorvel-cli-docs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(QUORVEL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(QUORVEL_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions)
set(quorvel_docs)
foreach(page quorvel quorvel-cli)
  set(source ${PROJECT_SOURCE_DIR}/data/man/${page}.1.scd)
  add_custom_command(OUTPUT ${QUORVEL_MAN_DIR}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_MAN_DIR}
    COMMAND quorvel-cli-docs man ${source} ${QUORVEL_MAN_DIR}/${page}.1.scd ${PROJECT_VERSION}
    COMMAND sh -c "'${QUORVEL_SCDOC}' < '${page}.1.scd' > '${page}.1' && '${QUORVEL_GZIP}' -9nf '${page}.1'"
    WORKING_DIRECTORY ${QUORVEL_MAN_DIR}
    DEPENDS quorvel-cli-docs ${source} VERBATIM)
  list(APPEND quorvel_docs ${QUORVEL_MAN_DIR}/${page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${QUORVEL_COMPLETION_DIR}/quorvel-cli ${QUORVEL_COMPLETION_DIR}/_quorvel-cli
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORVEL_COMPLETION_DIR}
  COMMAND quorvel-cli-docs bash ${QUORVEL_COMPLETION_DIR}/quorvel-cli
  COMMAND quorvel-cli-docs zsh ${QUORVEL_COMPLETION_DIR}/_quorvel-cli
  DEPENDS quorvel-cli-docs VERBATIM)
list(APPEND quorvel_docs ${QUORVEL_COMPLETION_DIR}/quorvel-cli ${QUORVEL_COMPLETION_DIR}/_quorvel-cli)
add_custom_target(quorvel-docs ALL DEPENDS ${quorvel_docs})
