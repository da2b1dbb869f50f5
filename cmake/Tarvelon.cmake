# Build speed. Eighty test programs link the same libraries and most files include Qt's
# widget headers: a faster linker and precompiled headers take the bulk off a fresh build.
# Both only speed the build up; without mold or with TVL_PRECOMPILED_HEADERS=OFF it builds the
# same programs.
option(TVL_PRECOMPILED_HEADERS "Precompile the Qt headers of the widget libraries and the tests" ON)
option(TVL_MOLD "Link with mold when the compiler can use it" ON)
if(TVL_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=mold TVL_HAVE_MOLD)
  if(TVL_HAVE_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
if(TVL_PRECOMPILED_HEADERS)
  # Every widget library reuses this one header: only QtTest's headers look at the module
  # macros (QT_WIDGETS_LIB ...) in which the libraries differ.
  # A header built with other macros is not used (libcanberra's flags define _REENTRANT, which
  # the C library's headers look at), silently: -Winvalid-pch says so, without failing the build.
  add_compile_options(-Winvalid-pch -Wno-error=invalid-pch)
  add_library(tvl_pch_widgets STATIC ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
  # The flags every widget library gets through the platform library.
  target_link_libraries(tvl_pch_widgets PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets PkgConfig::LIBZIP)
  if(TARGET PkgConfig::CANBERRA)
    target_link_libraries(tvl_pch_widgets PRIVATE PkgConfig::CANBERRA)
  endif()
  target_precompile_headers(tvl_pch_widgets PRIVATE ${TVL_PCH_HEADERS})
endif()

# tvl_add_library(NAME [QT Core Gui Widgets ...] [DEPS targets...])
# A static library of every .cpp/.h in the calling folder (not recursive).
function(tvl_add_library name)
  cmake_parse_arguments(ARG "" "" "QT;DEPS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs} ${ARG_EXTRA})
  if(TVL_PRECOMPILED_HEADERS AND "Widgets" IN_LIST ARG_QT)
    target_precompile_headers(${name} REUSE_FROM tvl_pch_widgets)
  endif()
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
