# tvl_add_library(NAME [QT Core Gui Widgets ...] [DEPS targets...])
# A static library of every .cpp/.h in the calling folder (not recursive).
function(tvl_add_library name)
  cmake_parse_arguments(ARG "" "" "QT;DEPS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs} ${ARG_EXTRA})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(q ${ARG_QT})
    target_link_libraries(${name} PUBLIC Qt6::${q})
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  target_compile_definitions(${name} PUBLIC TVL_VERSION="${PROJECT_VERSION}"
    TVL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} TVL_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    TVL_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  set_property(GLOBAL APPEND PROPERTY TVL_LIBRARIES ${name})
endfunction()
