# The native writers: pictures, RTF, HTML page, Word body and package, ZIP. No GUI library here.
add_library(tessuro_writers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/zip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/markup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/formula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word.cpp
  ${CMAKE_CURRENT_LIST_DIR}/word_package.cpp
)
target_include_directories(tessuro_writers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tessuro_writers PUBLIC tessuro_md tessuro_math PkgConfig::PIXBUF)
