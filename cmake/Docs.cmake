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

# The AppStream metadata: its screenshot address and homepage are build settings, left out
# when unset; the release date follows SOURCE_DATE_EPOCH when that is set.
set(QUORVEL_SCREENSHOT_URL "" CACHE STRING "Address of the screenshot the software centres show; none when empty")
string(TIMESTAMP QUORVEL_RELEASE_DATE "%Y-%m-%d" UTC)
function(quorvel_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(QUORVEL_METAINFO_EXTRA "")
if(QUORVEL_HOMEPAGE_URL)
  quorvel_xml_text(address "${QUORVEL_HOMEPAGE_URL}")
  string(APPEND QUORVEL_METAINFO_EXTRA "  <url type=\"homepage\">${address}</url>\n")
endif()
if(QUORVEL_SCREENSHOT_URL)
  quorvel_xml_text(address "${QUORVEL_SCREENSHOT_URL}")
  string(APPEND QUORVEL_METAINFO_EXTRA
    "  <screenshots>\n    <screenshot type=\"default\">\n      <caption>主窗口</caption>\n"
    "      <image>${address}</image>\n    </screenshot>\n  </screenshots>\n")
endif()
set(QUORVEL_METAINFO ${CMAKE_BINARY_DIR}/metainfo/org.example.quorvel.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/quorvel.metainfo.xml.in ${QUORVEL_METAINFO} @ONLY)
