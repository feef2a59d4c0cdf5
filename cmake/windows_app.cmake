# velmo.exe for Windows: a GUI program (no console of its own) carrying its icon and
# manifest, with what a development run reads beside it in the build folder: the
# page, the icon and WebView2Loader.dll (loaded at run time, never linked).
target_sources(velmo PRIVATE ${VELMO_WINDOWS_RESOURCES})
target_link_options(velmo PRIVATE -mwindows)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE page_parts CONFIGURE_DEPENDS ${VELMO_SOURCE_ROOT}/resources/page/*)
set(VELMO_PAGE ${CMAKE_BINARY_DIR}/ui.html)
add_custom_command(
  OUTPUT ${VELMO_PAGE}
  COMMAND Python3::Interpreter ${VELMO_SOURCE_ROOT}/resources/page/assemble.py
          ${VELMO_SOURCE_ROOT}/resources/page/ui.html.in ${VELMO_PAGE}
          qrcode-generator=${VELMO_QRCODE_GENERATOR}
  DEPENDS ${page_parts} ${VELMO_QRCODE_GENERATOR})
set(beside_program ${VELMO_PAGE})
foreach(file ${VELMO_SOURCE_ROOT}/resources/velmo_icon.ico ${VELMO_WEBVIEW2_LOADER})
  get_filename_component(name ${file} NAME)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${file})
  list(APPEND beside_program ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(velmo_resources ALL DEPENDS ${beside_program})
